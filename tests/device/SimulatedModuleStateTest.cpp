#include "sim/SimulatedModuleState.h"
#include "webimage/WebImage.h"

#include <QDir>
#include <QFile>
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
    ASSERT_EQ(SaveSimulatedModuleState(file, before), QString());

    SimulatedModule after;
    after.setHostClock([] { return kHostNow.addSecs(60); });
    bool fresh = true;
    ASSERT_EQ(LoadSimulatedModuleState(file, after, &fresh), QString());
    EXPECT_FALSE(fresh);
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

TEST(SimulatedModuleState, NoFileYetIsAModuleFromTheFactory) {
    QTemporaryDir folder;
    SimulatedModule factory;
    factory.loadFactoryConfiguration();
    SimulatedModule module;
    bool fresh = false;
    EXPECT_EQ(LoadSimulatedModuleState(folder.filePath("new.json"), module, &fresh), QString());
    EXPECT_TRUE(fresh);
    EXPECT_EQ(module.memory(), factory.memory());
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
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"not JSON", "{\"format\":"},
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
