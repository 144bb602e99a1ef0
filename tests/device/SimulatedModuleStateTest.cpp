#include "sim/SimulatedModuleState.h"
#include "webimage/WebImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvorn;

namespace {

const QDateTime kHostNow(QDate(2026, 12, 13), QTime(6, 0));

SimulatedModule::Memory sampleMemory() {
    SimulatedModule::Memory memory;
    std::uint8_t value = 0;
    for (auto &block : memory.blocks)
        for (auto &part : block)
            for (std::uint8_t &byte : part)
                byte = value++;
    memory.clockOffsetMs = -86'400'123;
    memory.image = {0x54, 0x56, 0x50, 0x47, 0x00, 0xFF};
    memory.imageComplete = true;
    return memory;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// Configuration, clock and image come back as they were, and the clock runs on from there.
TEST(SimulatedModuleState, WhatIsSavedComesBack) {
    QTemporaryDir folder;
    const QString file = folder.filePath("module.json");
    SimulatedModule before;
    before.setHostClock([] { return kHostNow; });
    before.setMemory(sampleMemory());
    SimulatedFaults faults;
    faults.noClock = true;
    faults.silentAfter = 7;
    ASSERT_EQ(SaveSimulatedModuleState(file, before, faults), QString());

    SimulatedModule after;
    after.setHostClock([] { return kHostNow.addSecs(60); });
    bool fresh = true;
    SimulatedFaults read;
    ASSERT_EQ(LoadSimulatedModuleState(file, after, &fresh, &read), QString());
    EXPECT_FALSE(fresh);
    EXPECT_EQ(read, faults);
    EXPECT_EQ(after.memory(), sampleMemory());
    EXPECT_EQ(after.clock(), before.clock().addSecs(60));
    EXPECT_EQ(after.receivedImage(), sampleMemory().image);
    EXPECT_TRUE(after.imageComplete());
}

// Every state the module can be brought to loads again: an image past 64 KiB (where the
// file once stopped loading), the largest image a module takes, and the most the file keeps.
// An image sent on past that is kept to it, and no longer counts as complete.
TEST(SimulatedModuleState, LargeImagesComeBack) {
    constexpr qsizetype kChunk = 32; // the module keeps whole data reports
    const struct {
        qsizetype sent;
        qsizetype kept;
        bool complete;
    } cases[] = {
        {65536 + kChunk, 65536 + kChunk, true},
        {(kMaxImageSize + kChunk - 1) / kChunk * kChunk,
         (kMaxImageSize + kChunk - 1) / kChunk * kChunk, true},
        {kMaxRememberedImage, kMaxRememberedImage, true},
        {kMaxRememberedImage + kChunk, kMaxRememberedImage, false},
    };
    QTemporaryDir folder;
    const QString file = folder.filePath("module.json");
    for (const auto &c : cases) {
        SimulatedModule::Memory memory = sampleMemory();
        memory.image.resize(std::size_t(c.sent));
        for (std::size_t i = 0; i < memory.image.size(); ++i)
            memory.image[i] = std::uint8_t(i * 7 + i / 251);
        SimulatedModule before;
        before.setMemory(memory);
        ASSERT_EQ(SaveSimulatedModuleState(file, before), QString()) << c.sent;

        SimulatedModule after;
        ASSERT_EQ(LoadSimulatedModuleState(file, after), QString()) << c.sent;
        memory.image.resize(std::size_t(c.kept));
        memory.imageComplete = c.complete;
        EXPECT_EQ(after.memory(), memory) << c.sent;
    }
}

// No file yet, or an empty one (as mktemp makes it), is a module fresh from the factory.
TEST(SimulatedModuleState, NoFileYetOrAnEmptyOneIsAModuleFromTheFactory) {
    QTemporaryDir folder;
    writeFile(folder.filePath("empty.json"), {});
    SimulatedModule factory;
    factory.loadFactoryConfiguration();
    for (const char *name : {"new.json", "empty.json"}) {
        SimulatedModule module;
        bool fresh = false;
        EXPECT_EQ(LoadSimulatedModuleState(folder.filePath(name), module, &fresh), QString());
        EXPECT_TRUE(fresh) << name;
        EXPECT_EQ(module.memory(), factory.memory()) << name;
    }
}

// A damaged file is refused and the module keeps what it held.
TEST(SimulatedModuleState, DamagedFilesAreRefusedWhole) {
    QJsonObject good = QJsonDocument::fromJson(EncodeSimulatedModuleState(sampleMemory())).object();
    auto with = [&good](const char *key, const QJsonValue &value) {
        QJsonObject object = good;
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        return QJsonDocument(object).toJson();
    };
    const QByteArray encoded = EncodeSimulatedModuleState(sampleMemory());
    QByteArray faultTwice = encoded;
    faultTwice.replace("\"in-use\": false", "\"in-use\": true, \"in-use\": false");
    ASSERT_NE(faultTwice, encoded);
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"not JSON", "{\"format\":"},
        // Qt's reader would keep the last of two members silently.
        {"a key twice", "{\"version\": 1, " + encoded.mid(1)},
        {"a fault twice", faultTwice},
        {"a key twice, one escaped", "{\"vers\\u0069on\": 1, " + encoded.mid(1)},
        {"an array", "[]"},
        {"another format", with("format", "something-else")},
        {"a later version", with("version", 2)},
        {"configuration short", with("configuration", QString(494, '0'))},
        {"configuration not hex", with("configuration", QString(496, 'g'))},
        {"configuration odd", with("configuration", QString(495, '0'))},
        {"offset as text", with("clock-offset-ms", "5")},
        {"offset a fraction", with("clock-offset-ms", 1.5)},
        {"offset beyond centuries", with("clock-offset-ms", 1e300)},
        {"image too large", with("image", QString(2 * kMaxRememberedImage + 2, 'a'))},
        {"image-complete missing", with("image-complete", QJsonValue::Undefined)},
        {"file too large", QByteArray(kMaxStateFileSize + 1, ' ')},
        {"faults not an object", with("faults", true)},
        {"a fault misspelt", with("faults", QJsonObject{{"no_clock", true}})},
        {"a fault as text", with("faults", QJsonObject{{"in-use", "yes"}})},
        {"silent-after a fraction", with("faults", QJsonObject{{"silent-after", 2.5}})},
        {"silent-after below 0", with("faults", QJsonObject{{"silent-after", -1}})},
        {"silent-after as text", with("faults", QJsonObject{{"silent-after", "3"}})},
    };
    QTemporaryDir folder;
    const QString file = folder.filePath("module.json");
    for (const auto &c : cases) {
        writeFile(file, c.text);
        SimulatedModule module;
        module.loadFactoryConfiguration();
        const SimulatedModule::Memory held = module.memory();
        const QString error = LoadSimulatedModuleState(file, module);
        EXPECT_TRUE(error.startsWith("not a simulated module's state: "))
            << c.name << ": " << error.toStdString();
        EXPECT_EQ(module.memory(), held) << c.name;
    }
    EXPECT_EQ(DecodeSimulatedModuleState(EncodeSimulatedModuleState(sampleMemory())).memory,
              sampleMemory());
}

TEST(SimulatedModuleState, OnlyPlainFiles) {
    QTemporaryDir folder;
    SimulatedModule module;
    EXPECT_EQ(LoadSimulatedModuleState(folder.path(), module), "is not a plain file");
    EXPECT_EQ(SaveSimulatedModuleState(folder.path(), module), "is not a plain file");
    EXPECT_FALSE(
        SaveSimulatedModuleState(folder.filePath("no/such/folder.json"), module).isEmpty());
}

// The words of --simulate-fault, each on its own and together; the earlier silence wins.
TEST(SimulatedFaults, OptionWordsNameEachFault) {
    SimulatedFaults faults;
    for (const char *word : {"program-mode", "no-clock", "keeps-different", "in-use",
                             "silent-after=9", "silent-after=4", "silent-after=12"})
        ASSERT_EQ(ParseSimulatedFault(QString::fromLatin1(word), faults), QString()) << word;
    EXPECT_EQ(faults, (SimulatedFaults{true, true, 4, true, true}));

    for (const char *word : {"", "bogus", "no-clock=1", "silent-after", "silent-after=",
                             "silent-after=0", "silent-after=-1", "silent-after=+3",
                             "silent-after=1000001", "silent-after=3x", "Program-Mode"}) {
        SimulatedFaults none;
        EXPECT_FALSE(ParseSimulatedFault(QString::fromLatin1(word), none).isEmpty()) << word;
        EXPECT_EQ(none, SimulatedFaults{}) << word;
    }
}

namespace {

// One program's view of a shared state file: its own module, locked through its own file.
struct Program {
    std::shared_ptr<SimulatedModule> module = std::make_shared<SimulatedModule>();
    std::shared_ptr<SimulatedModuleStateFile> state;

    explicit Program(const QString &file)
        : state(std::make_shared<SimulatedModuleStateFile>(file, module)) {}

    void setDeviceNameByte(std::uint8_t value) {
        SimulatedModule::BlockPart names = module->blockPart(1, 0);
        names[0] = value;
        module->setBlockPart(1, 0, names);
    }
};

} // namespace

// Two programs on one state file: while one holds the module the other is refused, as for a
// real module; each loads what the other saved, so neither's change is lost. A save
// replaces the file, and the lock still holds across it.
TEST(SimulatedModuleStateFile, TwoProgramsTakeTurnsAndLoseNoChange) {
    QTemporaryDir folder;
    const QString file = folder.filePath("module.json");
    Program a(file);
    Program b(file);
    ASSERT_EQ(a.state->open(), QString());
    ASSERT_EQ(b.state->open(), QString());

    {
        ModuleLock::Attempt held = a.state->lock("sim:talvorn-0");
        ASSERT_TRUE(held.lock.held());
        EXPECT_TRUE(b.state->lock("sim:talvorn-0").inUse);
        a.setDeviceNameByte('A');
        a.module->setClock(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)));
    }
    {
        ModuleLock::Attempt held = b.state->lock("sim:talvorn-0");
        ASSERT_TRUE(held.lock.held());
        EXPECT_EQ(b.module->blockPart(1, 0)[0], 'A');
        b.setDeviceNameByte('B');
        held.lock = {};
        // Saved under b's lock; a's next conversation finds it.
        ModuleLock::Attempt again = a.state->lock("sim:talvorn-0");
        ASSERT_TRUE(again.lock.held());
        EXPECT_EQ(a.module->blockPart(1, 0)[0], 'B');
        EXPECT_EQ(a.module->clock().date(), QDate(2030, 1, 2));
        EXPECT_TRUE(b.state->lock("sim:talvorn-0").inUse);
    }
    EXPECT_EQ(a.state->takeProblem(), QString());
    EXPECT_EQ(b.state->takeProblem(), QString());
}

// A state the file cannot keep is found: before anything is sent when the folder is
// missing, and when a conversation's save fails, once, with the system's reason.
TEST(SimulatedModuleStateFile, AStateThatCannotBeKeptIsSaid) {
    QTemporaryDir folder;
    Program missing(folder.filePath("no/such/folder/module.json"));
    EXPECT_TRUE(missing.state->open().startsWith("cannot save the simulated module's state: "));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("no")));

    QDir(folder.path()).mkdir("gone");
    const QString file = folder.filePath("gone/module.json");
    Program p(file);
    ASSERT_EQ(p.state->open(), QString());
    {
        ModuleLock::Attempt held = p.state->lock("sim:talvorn-0");
        ASSERT_TRUE(held.lock.held());
        p.setDeviceNameByte('X');
        ASSERT_TRUE(QDir(folder.filePath("gone")).removeRecursively());
    }
    const QString problem = p.state->takeProblem();
    EXPECT_TRUE(problem.startsWith("cannot save the simulated module's state: "))
        << problem.toStdString();
    EXPECT_EQ(p.state->takeProblem(), QString());
}
