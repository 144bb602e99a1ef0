/*
 * Window-level tests for saving and loading the 168-byte data file, for the prompt that asks about
 * unsaved changes on close, and for the parameter file that keeps the source folder. PersistWindow
 * extends WindowFixture with a temporary folder and helpers that queue a scripted dialog answer
 * before clicking a button, so each click uses the next queued file name or box answer. Results
 * are read from the scripted dialogs' recorded errors, confirmations and shown dialogs, from the
 * LogMemo lines, and from the bytes of the written files. kFixture and showableRecord supply
 * records whose exact bytes are compared after a round trip.
 */
#include "persist/PersistTestSupport.h"
#include "config/ServerConfig.h"
#include "persist/ParamFile.h"
#include "persist/SettingsFileCodec.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

using BoxAnswer = Dialogs::Answer;

// QByteArray::fromHex skips characters that are not hex digits, so the spaces that group the
// fixture's fields do not reach the bytes.
QByteArray hexBytes(const char *table) {
    return QByteArray::fromHex(QByteArray(table));
}

// A data file made by hand from the layout: header, then the record field by field.
const char *const kFixture =
    // header: FormatVersion 2, "TALVORN Web Server" and its zero, 13 unused bytes
    "02000000"
    "54414C564F524E2057656220536572766572 00"
    "CCCCCCCCCCCCCCCCCCCCCCCCCC"
    // 0 IPAddr 10.20.30.40, 4 GateWayAddr 10.20.30.1, 8 SubMaskAddr 255.255.254.0
    "0A141E28 0A141E01 FFFFFE00"
    // 12 DeviceName "Kiln-7", its zero, an old tail "old" and its zero, then zeros
    "4B696C6E2D37 00 6F6C64 00 000000000000000000000000000000000000000000"
    // 44 HTTPPassword "Sesame" and its zero, then zeros
    "536573616D65 00 00000000000000000000000000000000000000000000000000"
    // 76 HTTPUserName "Ann" over an older "Veridozov": "Ann", zero, "dozov", zero
    "416E6E 00 646F7A6F76 00 00000000000000000000000000000000000000000000"
    // 108 EthernetName "TALVORN-ETHERNET": all 16 bytes, no terminator
    "54414C564F524E2D 45544845524E4554"
    // 124 DHCPEnable 1, 125 AllServerPassword 0, 126 ProtectedServerPassword 1,
    // 127 reserved 0x5C
    "01 00 01 5C"
    // 128 HTTPPort 8080, little-endian
    "901F0000";

// A record the window can show and take back unchanged: texts with old tails behind
// their zero, flags 0 or 1, a port within the spin edit's range, a reserved byte set.
ServerConfig::Bytes showableRecord() {
    // Starts from the defaults so that every field the test does not set still holds a value the
    // window can show.
    ServerConfig config;
    SetConfigDefaults(config);
    // Writing the long name first and the short one over it leaves the long name's tail behind the
    // short one's zero.
    config.setText(ConfigText::HTTPUserName, "Veridozov");
    config.setText(ConfigText::HTTPUserName, "Ann");
    config.setText(ConfigText::DeviceName, QString(32, 'D'));
    config.setText(ConfigText::DeviceName, "Short");
    // The non-ASCII password is longer than "pw", so its bytes after the new terminator stay in
    // the record.
    config.setText(ConfigText::HTTPPassword, QString::fromUtf8("pässwörd-long-one"));
    config.setText(ConfigText::HTTPPassword, "pw");
    config.setText(ConfigText::EthernetName, "ETH");
    config.setFlag(ConfigFlag::AllServerPassword, true);
    config.setHttpPort(65534);
    // The reserved byte has no widget, so it is set straight in the bytes; a round trip that kept
    // it proves the window leaves it alone.
    config.bytes()[ServerConfigLayout::kReserved] = 0x5C;
    return config.bytes();
}

// One window per test, with a temporary folder for the data files that the dialogs are told to
// choose.
struct PersistWindow : WindowFixture {
    QTemporaryDir files;

    // The window is shown because exit() judges a close by visibility.
    TMainForm &start() {
        TMainForm &form = create();
        form.show();
        return form;
    }
    QString file(const QString &name) const { return files.filePath(name); }
    // The parameter file sits below the fixture's profile folder, not in the temporary data
    // folder.
    QString paramFile() const { return ParamFilePath(profile.path()); }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }
    // SkipEmptyParts makes an empty log an empty list, which several tests compare against.
    QStringList log() const {
        return find<QPlainTextEdit>("LogMemo")->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    // The name is queued before the click because the click opens the scripted save dialog at
    // once; std::nullopt plays a cancelled dialog.
    void save(std::optional<QString> name) {
        dialogs.fileNames.push_back(std::move(name));
        click("SaveButton");
    }
    void load(std::optional<QString> name) {
        dialogs.fileNames.push_back(std::move(name));
        click("LoadButton");
    }
    // Closes through "Exit", as the title bar would; true when the window went.
    bool exit() {
        click("ExitButton");
        return !form->isVisible();
    }
};

} // namespace

TEST(PersistWindow, SaveThenLoadRestoresEveryByteAndClosingBringsNoPrompt) {
    PersistWindow w;
    TMainForm &form = w.start();
    const ServerConfig::Bytes record = showableRecord();
    // The record is written first and ConfigToForm pushes it into the widgets, so the save that
    // follows takes it back from the window.
    form.serverConfig().bytes() = record;
    form.ConfigToForm();

    const QString name = w.file("all.dat");
    w.save(name);
    EXPECT_EQ(w.dialogs.lastFilter, "Data Files (*.dat);;All Files (*)");
    EXPECT_EQ(w.dialogs.lastSuffix, "dat");
    const QByteArray saved = readAll(name);
    // 168 is the 36-byte header plus the 132-byte record.
    ASSERT_EQ(saved.size(), 168);
    // These 23 bytes are the four version bytes, the 18 tag characters and the tag's zero; the 13
    // header bytes after them are not checked.
    EXPECT_EQ(saved.left(23).toHex(' '),
              QByteArray("02 00 00 00 54 41 4c 56 4f 52 4e 20 57 65 62 20 53 65 72 76 65 72 00"));
    // Offset 36 is where the record starts, so the whole tail must equal the record, old text
    // tails and the reserved byte included.
    EXPECT_EQ(saved.mid(36), QByteArray(reinterpret_cast<const char *>(record.data()), 132));

    // Change the window and the record, then bring the file back.
    w.edit("DeviceNameEdit")->setText("Changed");
    // FormToConfig carries "Changed" into the record, so the load below has to overwrite the
    // record itself as well as the edit.
    form.FormToConfig();
    w.load(name);
    EXPECT_EQ(form.serverConfig().bytes(), record);
    EXPECT_EQ(w.edit("DeviceNameEdit")->text(), "Short");
    EXPECT_EQ(w.log(), QStringList({"File Saved:", name, "File Loaded:", name}));

    // No prompt is expected because the last load leaves the window matching a file.
    EXPECT_TRUE(w.exit());
    EXPECT_TRUE(w.dialogs.confirmations.isEmpty());
    EXPECT_EQ(w.dialogs.unexpected, 0);
    EXPECT_TRUE(w.dialogs.errors.isEmpty());
}

TEST(PersistWindow, AFileMadeByHandLoadsIntoTheExactRecord) {
    PersistWindow w;
    TMainForm &form = w.start();
    const QByteArray fixture = hexBytes(kFixture);
    // The same 168 as a save writes, so the hand-made bytes follow the layout's size.
    ASSERT_EQ(fixture.size(), 168);
    writeAll(w.file("hand.dat"), fixture);
    w.load(w.file("hand.dat"));

    const ServerConfig &config = form.serverConfig();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(config.bytes().data()), 132),
              fixture.mid(36));
    // Turns the four address bytes into ints so a failure prints readable numbers.
    const auto octets = [](std::span<const std::uint8_t, 4> a) {
        return QList<int>{a[0], a[1], a[2], a[3]};
    };
    EXPECT_EQ(octets(config.address(ConfigAddress::IPAddr)), QList<int>({10, 20, 30, 40}));
    EXPECT_EQ(octets(config.address(ConfigAddress::GateWayAddr)), QList<int>({10, 20, 30, 1}));
    EXPECT_EQ(octets(config.address(ConfigAddress::SubMaskAddr)), QList<int>({255, 255, 254, 0}));
    EXPECT_EQ(config.text(ConfigText::DeviceName), "Kiln-7");
    EXPECT_EQ(config.text(ConfigText::HTTPPassword), "Sesame");
    EXPECT_EQ(config.text(ConfigText::HTTPUserName), "Ann");
    EXPECT_EQ(config.text(ConfigText::EthernetName), "TALVORN-ETHERNET");
    EXPECT_TRUE(config.flag(ConfigFlag::DHCPEnable));
    EXPECT_FALSE(config.flag(ConfigFlag::AllServerPassword));
    EXPECT_TRUE(config.flag(ConfigFlag::ProtectedServerPassword));
    EXPECT_EQ(config.reserved(), 0x5C);
    EXPECT_EQ(config.httpPort(), 8080);

    // The numbered octet edits count from 1, so IPAddr4Edit shows the fourth octet, 40.
    EXPECT_EQ(w.edit("IPAddr4Edit")->text(), "40");
    EXPECT_EQ(w.edit("SubMaskAddr3Edit")->text(), "254");
    EXPECT_EQ(w.edit("EthernetNameEdit")->text(), "TALVORN-ETHERNET");
    EXPECT_EQ(w.edit("HTTPUserNameEdit")->text(), "Ann");
    EXPECT_TRUE(w.find<QCheckBox>("DHCPEnableJvCheckBox")->isChecked());
    EXPECT_FALSE(w.find<QCheckBox>("DisableServerPasswordJvCheckBox")->isChecked());
    EXPECT_EQ(w.find<QSpinBox>("HTTPPortCSpinEdit")->value(), 8080);

    EXPECT_TRUE(w.exit());
    EXPECT_TRUE(w.dialogs.confirmations.isEmpty()) << "the loaded file counts as saved";
}

// A file's bytes load as they are, an old password's tail behind the NUL included; the next
// time the window takes the password from its edit (here for a save) that tail is gone.
TEST(PersistWindow, APasswordTailLoadsAsItIsAndGoesWhenThePasswordIsTaken) {
    PersistWindow w;
    TMainForm &form = w.start();
    QByteArray file = hexBytes(kFixture);
    // The password field starts at record offset 44, so with "Sesame" and its zero taking 7 bytes
    // this is file offset 36 + 44 + 7 = 87, the first byte after the terminator.
    const qsizetype afterSesame = 36 + qsizetype(ServerConfigLayout::kHTTPPassword) + 7;
    file.replace(afterSesame, 8, "gSecret9");
    writeAll(w.file("tail.dat"), file);
    w.load(w.file("tail.dat"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(form.serverConfig().bytes().data()), 132),
              file.mid(36));

    w.save(w.file("saved.dat"));
    QByteArray cleared = file.mid(36);
    // The record copy starts at file offset 36, so the same spot is 87 − 36 = 51 there; a save
    // that takes the password from its edit writes zeros behind it.
    cleared.replace(afterSesame - 36, 8, QByteArray(8, '\0'));
    EXPECT_EQ(readAll(w.file("saved.dat")).mid(36).toHex(' ').toStdString(),
              cleared.toHex(' ').toStdString());
    EXPECT_EQ(w.edit("HTTPPasswordEdit")->text(), "Sesame");
    EXPECT_TRUE(w.exit());
    EXPECT_TRUE(w.dialogs.confirmations.isEmpty()) << "the user changed nothing";
}

TEST(PersistWindow, LoadOutcomesShowInTheWindow) {
    const QByteArray good = hexBytes(kFixture);
    struct Case {
        const char *name;
        QByteArray file;
        QStringList errors;
        int port;            // shown afterwards
        QStringList noted{}; // logged after the file's name: what the loader passed over
    };
    QByteArray version1 = good;
    // The version is four little-endian bytes, so setting byte 0 alone makes it 1 or 3, while four
    // 0xFF bytes make -1.
    version1[0] = 1;
    QByteArray version3 = good;
    version3[0] = 3;
    QByteArray versionMinus1 = good;
    versionMinus1.replace(0, 4, QByteArray(4, '\xFF'));
    QByteArray tagPlusLetter = good;
    // Byte 22 is the tag's terminating zero (4 version bytes plus 18 tag characters).
    tagPlusLetter[22] = 's';
    const Case cases[] = {
        {"version 1 with 8080 loads as 80", version1, {}, 80},
        {"version -1 loads",
         versionMinus1,
         {},
         8080,
         {"The data file's format version is -1; it was read as version 2"}},
        {"version 3 is refused",
         version3,
         {"The file uses a later data format.\r\nCannot load"},
         80},
        {"a letter instead of the tag's zero", tagPlusLetter, {"Incompatible data file."}, 80},
        {"200 bytes load",
         good + QByteArray(32, '\x11'),
         {},
         8080,
         {"The data file holds 200 bytes, not 168; the 32 after the record were ignored"}},
    };
    // Each case gets a fresh window, so errors, logs and the record of one case cannot reach the
    // next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PersistWindow w;
        TMainForm &form = w.start();
        // Taken before the load so that a refused file can be shown to leave the record exactly as
        // it was.
        const ServerConfig::Bytes before = form.serverConfig().bytes();
        writeAll(w.file("in.dat"), c.file);
        w.load(w.file("in.dat"));
        EXPECT_EQ(w.dialogs.errors, c.errors);
        // Where the load is refused, 80 is what the spin edit shows with the record unchanged from
        // start-up.
        EXPECT_EQ(w.find<QSpinBox>("HTTPPortCSpinEdit")->value(), c.port);
        if (c.errors.isEmpty()) {
            EXPECT_EQ(form.serverConfig().httpPort(), c.port);
            // A load that passes something over logs that note after the usual two lines.
            EXPECT_EQ(w.log(), QStringList({"File Loaded:", w.file("in.dat")}) + c.noted);
        } else {
            EXPECT_EQ(form.serverConfig().bytes(), before);
            EXPECT_TRUE(w.log().isEmpty());
        }
    }
}

TEST(PersistWindow, AHeaderOnlyFileCountsAsLoaded) {
    PersistWindow w;
    TMainForm &form = w.start();
    // Only the 36 header bytes, so none of the 132 record bytes are there.
    writeAll(w.file("head.dat"), hexBytes(kFixture).left(36));
    const ServerConfig::Bytes before = form.serverConfig().bytes();
    // Typed but never taken into the record, so the reload shows "TALVORN" again, the record's
    // value from start-up.
    w.edit("DeviceNameEdit")->setText("Typed, not saved");
    w.load(w.file("head.dat"));
    EXPECT_EQ(form.serverConfig().bytes(), before);
    EXPECT_EQ(w.edit("DeviceNameEdit")->text(), "TALVORN") << "the window shows the record again";
    EXPECT_EQ(w.log(), QStringList({"File Loaded:", w.file("head.dat"),
                                    "The data file holds only 0 of the record's 132 bytes; the "
                                    "rest keep the values shown before"}));
    EXPECT_TRUE(w.exit());
    EXPECT_TRUE(w.dialogs.confirmations.isEmpty());
}

TEST(PersistWindow, AFileThatCannotBeOpenedIsReported) {
    PersistWindow w;
    TMainForm &form = w.start();
    const ServerConfig::Bytes before = form.serverConfig().bytes();
    // No file of that name was written into the temporary folder, so the open fails.
    w.load(w.file("absent.dat"));
    EXPECT_EQ(w.dialogs.errors, QStringList{"Error Opening File."});
    EXPECT_EQ(w.log(), QStringList({"File Error:", w.file("absent.dat")}));
    EXPECT_EQ(form.serverConfig().bytes(), before);
}

TEST(PersistWindow, CancelledDialogs) {
    PersistWindow w;
    TMainForm &form = w.start();
    // Cancels the load dialog, then, after the edit below, the save dialog.
    w.load(std::nullopt);
    w.edit("DeviceNameEdit")->setText("Renamed");
    w.save(std::nullopt);
    // Shows that the save runs FormToConfig before asking for a name, so a cancelled save still
    // leaves the edit in the record.
    EXPECT_EQ(form.serverConfig().text(ConfigText::DeviceName), "Renamed")
        << "the record takes the window's values before the dialog";
    EXPECT_TRUE(QDir(w.files.path()).isEmpty());
    EXPECT_TRUE(w.log().isEmpty());
    EXPECT_TRUE(w.dialogs.errors.isEmpty());

    // Nothing was saved, so the change still counts.
    w.dialogs.answers.push_back(BoxAnswer::No);
    EXPECT_TRUE(w.exit());
    EXPECT_EQ(w.dialogs.confirmations, QStringList{"Data has changed\nSave now?"});
}

TEST(PersistWindow, TheClosePromptsThreeAnswers) {
    struct Case {
        const char *name;
        BoxAnswer answer;
        std::optional<QString> saveAs; // the save dialog's answer after Yes
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {"Cancel keeps the window open", BoxAnswer::Cancel, std::nullopt, false, false},
        {"No closes without saving", BoxAnswer::No, std::nullopt, true, false},
        {"Yes saves, then closes", BoxAnswer::Yes, QString("close.dat"), true, true},
        {"Yes with the save dialog cancelled keeps the window open", BoxAnswer::Yes, std::nullopt,
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PersistWindow w;
        w.start();
        w.edit("HTTPPasswordEdit")->setText("changed");
        w.dialogs.answers.push_back(c.answer);
        // Only Yes leads to a save dialog, so a file name is queued only in those cases; an unused
        // queued name would be left over.
        if (c.answer == BoxAnswer::Yes)
            w.dialogs.fileNames.push_back(c.saveAs ? std::optional(w.file(*c.saveAs))
                                                   : std::nullopt);
        EXPECT_EQ(w.exit(), c.closes);
        EXPECT_EQ(w.dialogs.confirmations, QStringList{"Data has changed\nSave now?"});
        EXPECT_EQ(w.dialogs.unexpected, 0);
        // Each case starts in a new temporary folder, so close.dat can only exist if this case
        // saved it.
        EXPECT_EQ(QFileInfo::exists(w.file("close.dat")), c.saved);
        EXPECT_EQ(QFileInfo::exists(w.paramFile()), c.closes)
            << "the parameter file is written exactly when the window closes";
        if (c.saved) {
            // The password field starts at record offset 44; "changed" is 7 bytes, and the eighth
            // must be its zero.
            EXPECT_EQ(readAll(w.file("close.dat")).mid(36 + 44, 8), QByteArray("changed\0", 8));
        }
    }
}

// Closing after a save that failed would throw the changes away that the user has just
// asked to keep: the window stays open, so the user can save elsewhere.
TEST(PersistWindow, YesWithASaveThatFailsKeepsTheWindowOpen) {
    PersistWindow w;
    w.start();
    w.edit("HTTPPasswordEdit")->setText("changed");
    w.dialogs.answers.push_back(BoxAnswer::Yes);
    // The folder does not exist, so writing the file fails.
    w.dialogs.fileNames.push_back(w.file("no-such-folder/x.dat"));
    EXPECT_FALSE(w.exit());
    ASSERT_EQ(w.dialogs.errors.size(), 1);
    EXPECT_TRUE(w.dialogs.errors.front().startsWith("Cannot save file.\n"));
    EXPECT_EQ(w.log(), QStringList({"File Error:", w.file("no-such-folder/x.dat")}));
    // The window stayed open, so the parameter file, written only on a close, is not there.
    EXPECT_FALSE(QFileInfo::exists(w.paramFile()));

    // Asked again, the user can still choose not to save.
    w.dialogs.answers.push_back(BoxAnswer::No);
    EXPECT_TRUE(w.exit());
}

TEST(PersistWindow, AFieldThatIsNotANumberStopsTheSaveAndTheClose) {
    PersistWindow w;
    w.start();
    // The second gateway octet edit gets text that is not a number.
    w.edit("GateWayAddr2Edit")->setText("x");

    w.click("SaveButton");
    EXPECT_EQ(w.dialogs.errors, QStringList{"'x' is not a valid integer value"});
    EXPECT_FALSE(w.dialogs.shown.contains("save")) << "no dialog opens";

    EXPECT_FALSE(w.exit());
    // The close runs the same conversion before any prompt, which adds a second error and shows no
    // confirmation.
    EXPECT_EQ(w.dialogs.errors.size(), 2);
    EXPECT_TRUE(w.dialogs.confirmations.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(w.paramFile()));
    EXPECT_EQ(w.dialogs.unexpected, 0);

    // The octets before the bad one were refilled with the values they had: no change.
    w.edit("GateWayAddr2Edit")->setText("168");
    EXPECT_TRUE(w.exit());
    EXPECT_TRUE(w.dialogs.confirmations.isEmpty());
}

// A data file keeps its texts in Windows-1252: what it cannot hold is refused as a write
// refuses it, before a file name is asked for, never saved as '?'.
TEST(PersistWindow, ATextTheFileCannotHoldStopsTheSave) {
    PersistWindow w;
    w.start();
    // Only the first character that Windows-1252 cannot hold is reported, as the expected log line
    // shows.
    w.edit("DeviceNameEdit")->setText(QString::fromUtf8("日本語😀"));
    // A tab is a control character, refused for a different reason than the device name's
    // characters.
    w.edit("HTTPUserNameEdit")->setText(QStringLiteral("a\tb"));

    w.click("SaveButton");
    // One error box stands for both refused fields; the reasons, one per field, go to the log.
    EXPECT_EQ(w.dialogs.errors, QStringList{"There are errors"});
    EXPECT_FALSE(w.dialogs.shown.contains("save")) << "no dialog opens";
    EXPECT_EQ(w.log(),
              QStringList({QString::fromUtf8("Device Name holds the character \"日\" (U+65E5), "
                                             "which the module cannot store (its code page is "
                                             "Windows-1252)"),
                           "User Name holds the control character U+0009, which a module text "
                           "cannot hold"}));
    EXPECT_TRUE(QDir(w.files.path()).isEmpty());

    // The close prompt's Yes runs the same save: the window stays open with the changes.
    w.dialogs.answers.push_back(BoxAnswer::Yes);
    EXPECT_FALSE(w.exit());
    // Yes ran the save, which was refused again and added the second error box before any file
    // dialog.
    EXPECT_EQ(w.dialogs.errors.size(), 2);
    w.dialogs.answers.push_back(BoxAnswer::No);
    EXPECT_TRUE(w.exit());
}

TEST(PersistWindow, ClosingRightAfterStartUpWritesAnEmptyLineAndTheFolders) {
    PersistWindow w;
    w.start();
    // Start-up reads the parameter file if it is there but creates neither it nor its folders.
    EXPECT_TRUE(QDir(w.profile.path()).isEmpty()) << "start-up creates nothing";
    EXPECT_TRUE(w.exit());
    EXPECT_TRUE(w.dialogs.confirmations.isEmpty());
    // An empty source folder is written as one empty line ending in CR LF.
    EXPECT_EQ(readAll(w.paramFile()), QByteArray("\r\n"));
}

// The folder is written as one line that reads back as it was, whatever its script (the
// bytes are ParamFileTest's); a file of an earlier version, in Windows-1252, still reads.
TEST(PersistWindow, TheSourceFolderIsKeptWithoutAPrompt) {
    // One Latin, one Cyrillic and one CJK folder name, each given a fresh window.
    for (const char *name : {"/srv/web pages/café", "/home/u/Веб", "/srv/網頁"}) {
        SCOPED_TRACE(name);
        PersistWindow w;
        w.start();
        const QString folder = QString::fromUtf8(name);
        w.edit("SourceDirectoryEdit")->setText(folder);
        EXPECT_TRUE(w.exit());
        EXPECT_TRUE(w.dialogs.confirmations.isEmpty());
        EXPECT_EQ(SplitParamLines(readAll(w.paramFile())), QStringList{folder});

        // shutdownLink is called on the closed form before start creates another form on the same
        // profile, whose start-up reads the file just written.
        w.form->shutdownLink();
        w.start();
        EXPECT_EQ(w.edit("SourceDirectoryEdit")->text(), folder);
    }
}

TEST(PersistWindow, AParameterFileOfAnEarlierVersionStillReads) {
    PersistWindow w;
    QDir(w.profile.path()).mkpath("AppData/Local/TALVORN");
    // The two high bytes are Windows-1252, which the next check expects to read as "é" and "€".
    writeAll(w.paramFile(), "/srv/Caf\xE9 \x80\r\n");
    w.start();
    EXPECT_EQ(w.edit("SourceDirectoryEdit")->text(), QString::fromUtf8("/srv/Café €"));
    EXPECT_TRUE(w.exit());
    // On close the line is written back in the local 8-bit encoding, not in the Windows-1252 bytes
    // it was read from.
    EXPECT_EQ(readAll(w.paramFile()), QString::fromUtf8("/srv/Café €").toLocal8Bit() + "\r\n");
}

TEST(PersistWindow, OnlyTheFirstLineOfTheParameterFileIsUsedAndKept) {
    PersistWindow w;
    QDir(w.profile.path()).mkpath("AppData/Local/TALVORN");
    writeAll(w.paramFile(), "/first\r\n/second\r\n/third\r\n");
    w.start();
    EXPECT_EQ(w.edit("SourceDirectoryEdit")->text(), "/first");
    EXPECT_TRUE(w.exit());
    // The lines after the first are dropped when the file is written again on close.
    EXPECT_EQ(readAll(w.paramFile()), QByteArray("/first\r\n"));
}

TEST(PersistWindow, AnEmptyParameterFileLeavesTheSourceFolderEmpty) {
    PersistWindow w;
    QDir(w.profile.path()).mkpath("AppData/Local/TALVORN");
    writeAll(w.paramFile(), "");
    w.start();
    EXPECT_TRUE(w.edit("SourceDirectoryEdit")->text().isEmpty());
}

TEST(PersistWindow, AParameterFileThatCannotBeWrittenIsNotReported) {
    PersistWindow w;
    QDir(w.profile.path()).mkpath("AppData/Local");
    // A plain file takes the folder's name, so the parameter file below it cannot be created.
    writeAll(w.profile.filePath("AppData/Local/TALVORN"), "a plain file");
    w.start();
    w.edit("SourceDirectoryEdit")->setText("/somewhere");
    EXPECT_TRUE(w.exit());
    // The close shows no dialog of any kind, not even an error box.
    EXPECT_TRUE(w.dialogs.shown.isEmpty());
    EXPECT_EQ(readAll(w.profile.filePath("AppData/Local/TALVORN")), QByteArray("a plain file"));
}

TEST(PersistWindow, AReadFromTheModuleDoesNotCountAsSaved) {
    PersistWindow w;
    TMainForm &form = w.start();
    ServerConfig defaults;
    SetConfigDefaults(defaults);
    w.click("ReadButton");
    // The read runs in the background; the test goes on only once the window is idle again.
    ASSERT_TRUE(w.waitForIdle());
    ASSERT_EQ(w.dialogs.informations, QStringList{"Read Complete"});
    // If the module held the defaults, the read would change nothing and the prompt would not
    // prove the point.
    ASSERT_NE(form.serverConfig(), defaults) << "the module must hold other values";

    w.dialogs.answers.push_back(BoxAnswer::No);
    EXPECT_TRUE(w.exit());
    EXPECT_EQ(w.dialogs.confirmations, QStringList{"Data has changed\nSave now?"});
}

// Values the window cannot show (flag bytes other than 0 and 1, a port outside the spin
// edit's range) are not changes the user made: a loaded file left alone brings no
// prompt. A change of the user's still does.
TEST(PersistWindow, ALoadedFileLeftAloneNeverCountsAsChanged) {
    struct Case {
        const char *name;
        std::uint8_t dhcp, all, protectedFolder;
        std::int32_t port;
    };
    const Case cases[] = {
        {"flag bytes 2, FF and 80", 2, 0xFF, 0x80, 8080},
        {"port 0", 1, 0, 1, 0},
        {"port 65535", 0, 0, 0, 65535},
        {"port 70000 and a flag of 7", 7, 1, 0, 70000},
        {"a negative port", 0, 3, 0, -5},
    };
    for (const Case &c : cases) {
        // Each case runs twice: left alone, no prompt may appear, and after a typed change exactly
        // one must.
        for (const bool changed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (changed ? ", then changed" : ", left alone"));
            PersistWindow w;
            TMainForm &form = w.start();
            QByteArray file = hexBytes(kFixture);
            // Record offsets 124 to 126 are the three flag bytes and 128 to 131 the port, least
            // significant byte first; for -5 the loop writes FB FF FF FF, for 70000 it writes 70
            // 11 01 00.
            file[36 + 124] = char(c.dhcp);
            file[36 + 125] = char(c.all);
            file[36 + 126] = char(c.protectedFolder);
            for (int i = 0; i < 4; ++i)
                file[36 + 128 + i] = char(std::uint32_t(c.port) >> (8 * i));
            writeAll(w.file("odd.dat"), file);
            w.load(w.file("odd.dat"));
            // The record keeps the port as read, even where the spin edit cannot show it.
            ASSERT_EQ(form.serverConfig().httpPort(), c.port);
            if (changed) {
                w.edit("DeviceNameEdit")->setText("Kiln-8");
                w.dialogs.answers.push_back(BoxAnswer::No);
            }
            EXPECT_TRUE(w.exit());
            EXPECT_EQ(w.dialogs.confirmations.size(), changed ? 1 : 0);
            EXPECT_EQ(w.dialogs.unexpected, 0);
        }
    }
}

// An octet out of range is refused like a text that is no number: the save and the
// close stop with the reason instead of storing a wrapped byte.
TEST(PersistWindow, AnOctetThatIsNoByteStopsTheSaveAndTheClose) {
    PersistWindow w;
    w.start();
    w.edit("SubMaskAddr4Edit")->setText("300");
    w.click("SaveButton");
    EXPECT_EQ(w.dialogs.errors, QStringList{"'300' is not a value from 0 to 255"});
    EXPECT_FALSE(w.dialogs.shown.contains("save"));
    EXPECT_FALSE(w.exit());
    EXPECT_EQ(w.dialogs.errors.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(w.paramFile()));
    // The mask's fourth octet is still the 0 it had, not 300 wrapped to 44.
    EXPECT_EQ(w.form->serverConfig().address(ConfigAddress::SubMaskAddr)[3], 0);
}
