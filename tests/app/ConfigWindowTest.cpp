/*
 * Drives the configuration window against a simulated module through WindowFixture: tests fill
 * controls, click a button, wait for the sequencer to settle, then compare the reports the module
 * received, the module's transcript, the log, the dialogs and the form's ServerConfig record. The
 * helpers flatten every configuration control into "name=value" strings, so a whole window's state
 * is checked in one comparison and can be saved and compared again after a round trip.
 * leaveClockResting parks the sequencer in the clock's reply state, so a test can check that a
 * refused write leaves an earlier conversation's state alone.
 */
#include "config/ConfigTestSupport.h"

#include "clock/ClockConversation.h"
#include "config/ConfigRead.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Twelve octet edits, IP address first, then gateway, then mask; shown() emits them in this order,
// so every expected list follows it.
const char *const kOctetEdits[] = {"IPAddr1Edit",      "IPAddr2Edit",      "IPAddr3Edit",
                                   "IPAddr4Edit",      "GateWayAddr1Edit", "GateWayAddr2Edit",
                                   "GateWayAddr3Edit", "GateWayAddr4Edit", "SubMaskAddr1Edit",
                                   "SubMaskAddr2Edit", "SubMaskAddr3Edit", "SubMaskAddr4Edit"};
const char *const kTextEdits[] = {"DeviceNameEdit", "HTTPPasswordEdit", "HTTPUserNameEdit",
                                  "EthernetNameEdit"};
const char *const kCheckBoxes[] = {"DHCPEnableJvCheckBox", "ProtectedServerPasswordJvCheckBox",
                                   "AllServerPasswordJvCheckBox",
                                   "DisableServerPasswordJvCheckBox"};

// Everything the configuration controls show, one "name=value" per control.
QStringList shown(const WindowFixture &f) {
    QStringList values;
    for (const char *name : kOctetEdits)
        values << QStringLiteral("%1=%2").arg(name, f.find<QLineEdit>(name)->text());
    for (const char *name : kTextEdits)
        values << QStringLiteral("%1=%2").arg(name, f.find<QLineEdit>(name)->text());
    // isChecked() goes through arg's integer overload, so a box reads "=1" when checked and "=0"
    // when not.
    for (const char *name : kCheckBoxes)
        values << QStringLiteral("%1=%2").arg(name).arg(f.find<QCheckBox>(name)->isChecked());
    values << QStringLiteral("HTTPPortCSpinEdit=%1")
                  .arg(f.find<QSpinBox>("HTTPPortCSpinEdit")->value());
    return values;
}

void setText(const WindowFixture &f, const char *name, const QString &text) {
    f.find<QLineEdit>(name)->setText(text);
}

void check(const WindowFixture &f, const char *name, bool checked) {
    f.find<QCheckBox>(name)->setChecked(checked);
}

// Only the reports sent to the module, in the order it received them; the replies are left out.
std::vector<HidReport> sentToModule(const SimulatedModule &module) {
    return module.reportsReceived();
}

QStringList logLines(const WindowFixture &f) {
    // SkipEmptyParts drops the empty strings an empty log or a trailing newline would give, so an
    // untouched log compares as no lines.
    return f.find<QPlainTextEdit>("LogMemo")->toPlainText().split(QLatin1Char('\n'),
                                                                  Qt::SkipEmptyParts);
}

// A clock read that the module answers with a letter the clock does not know: the
// conversation rests in the clock's reply state.
void leaveClockResting(WindowFixture &f) {
    // The start report gets a normal identity, so the conversation reaches the clock; every later
    // request gets a reply the clock does not recognise.
    f.module->setResponder([](const HidReport &request) -> std::optional<HidReport> {
        if (request[1] == kStart)
            return identityReply();
        return reportFrom("00 58 00*63");
    });
    f.click("ReadTimeButton");
    // waitUntilSettled rather than waitForIdle: this conversation never returns to idle.
    ASSERT_TRUE(f.waitUntilSettled());
    ASSERT_EQ(f.form->sequencer().commsState(), kClockReply);
}

} // namespace

TEST(ConfigWindow, StartUpShowsTheDefaultsAndTakesThemBackUnchanged) {
    WindowFixture f;
    f.create();
    EXPECT_EQ(shown(f), QStringList({"IPAddr1Edit=192",
                                     "IPAddr2Edit=168",
                                     "IPAddr3Edit=0",
                                     "IPAddr4Edit=6",
                                     "GateWayAddr1Edit=192",
                                     "GateWayAddr2Edit=168",
                                     "GateWayAddr3Edit=0",
                                     "GateWayAddr4Edit=1",
                                     "SubMaskAddr1Edit=255",
                                     "SubMaskAddr2Edit=255",
                                     "SubMaskAddr3Edit=255",
                                     "SubMaskAddr4Edit=0",
                                     "DeviceNameEdit=TALVORN",
                                     "HTTPPasswordEdit=Marigold",
                                     "HTTPUserNameEdit=User",
                                     "EthernetNameEdit=TALVORN",
                                     "DHCPEnableJvCheckBox=0",
                                     "ProtectedServerPasswordJvCheckBox=0",
                                     "AllServerPasswordJvCheckBox=0",
                                     "DisableServerPasswordJvCheckBox=1",
                                     "HTTPPortCSpinEdit=80"}));
    // Reading the controls straight back must give the default record byte for byte, so the
    // defaults survive showing without loss.
    f.form->FormToConfig();
    EXPECT_EQ(hexOf(f.form->serverConfig().bytes()), hexOf(defaultConfig().bytes()));
    EXPECT_EQ(f.form->sequencer().commsState(), kIdle);
}

TEST(ConfigWindow, WriteThroughTheReaderThread) {
    WindowFixture f;
    f.create();
    setText(f, "IPAddr3Edit", "44");
    // 31 characters, the longest device name the write accepts.
    setText(f, "DeviceNameEdit", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    setText(f, "HTTPPasswordEdit", "Password123");
    check(f, "DHCPEnableJvCheckBox", true);
    check(f, "AllServerPasswordJvCheckBox", true);
    f.find<QSpinBox>("HTTPPortCSpinEdit")->setValue(8080);

    f.click("WriteButton");
    ASSERT_TRUE(f.waitForIdle());

    // Seven reports, each one whole, checked as the module received them; the bytes of a report
    // that a field does not fill carry what the previous report left.
    EXPECT_EQ(hexOf(sentToModule(*f.module)),
              hexOfTables({
                  "00 53 00*63",
                  "00 45 00*63",
                  "00 64 00 55 C0 A8 2C 06 C0 A8 00 01 FF FF FF 00 05 1F 90 00*46",
                  "00 44 00 FF*62",
                  "00 64 01 'ABCDEFGHIJKLMNOPQRSTUVWXYZ01234' 00 'User' 00*12 FF*14",
                  "00 44 01 'Password123' 00 'TALVORN' 00*9 '234' 00 'User' 00*12 FF*14",
                  "00 5A 01 'Password123' 00 'TALVORN' 00*9 '234' 00 'User' 00*12 FF*14",
              }));
    // One reply for each report, each answered before the next went out.
    const auto transcript = f.module->transcript();
    // 14 entries are the seven reports and one reply each; the alternating directions below show
    // that no report went out before the previous one was answered.
    ASSERT_EQ(transcript.size(), 14u);
    for (std::size_t i = 0; i < transcript.size(); ++i)
        EXPECT_EQ(transcript[i].direction, i % 2 ? SimulatedModule::Direction::FromModule
                                                 : SimulatedModule::Direction::ToModule);
    EXPECT_EQ(f.dialogs.informations, QStringList{"Download Complete"});
    EXPECT_TRUE(f.dialogs.errors.isEmpty());
    EXPECT_EQ(logLines(f).last(), "Data downloaded");
    // The write also updates the record: index 2 is the third IP octet, typed as 44.
    EXPECT_EQ(f.form->serverConfig().address(ConfigAddress::IPAddr)[2], 44);
    EXPECT_EQ(f.form->serverConfig().httpPort(), 8080);
}

TEST(ConfigWindow, WriteThenReadGivesBackTheWindowsValues) {
    WindowFixture f;
    f.create();
    const char *const values[][2] = {
        {"IPAddr1Edit", "10"},
        {"IPAddr2Edit", "1"},
        {"IPAddr3Edit", "2"},
        {"IPAddr4Edit", "3"},
        {"GateWayAddr4Edit", "254"},
        {"SubMaskAddr3Edit", "128"},
        {"DeviceNameEdit", "Lab Module 7 on bench"},
        {"HTTPPasswordEdit", "Password123"},
        {"HTTPUserNameEdit", "Veridozov"},
        {"EthernetNameEdit", "EthernetName012"},
    };
    for (const auto &value : values)
        setText(f, value[0], value[1]);
    check(f, "ProtectedServerPasswordJvCheckBox", true);
    f.find<QSpinBox>("HTTPPortCSpinEdit")->setValue(65534);
    f.click("WriteButton");
    ASSERT_TRUE(f.waitForIdle());
    // Shown again from the record, so "written" holds the values as the record stores them, not
    // only as they were typed.
    f.form->ConfigToForm(); // what the window now holds, as the record took it
    const QStringList written = shown(f);

    // Something else in the window, so the read has to bring every value back.
    f.form->serverConfig() = defaultConfig();
    f.form->ConfigToForm();
    ASSERT_NE(shown(f), written);

    f.click("ReadButton");
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(shown(f), written);
    // The MAC edit is filled only by a read, here with the simulated module's own address.
    EXPECT_EQ(f.find<QLineEdit>("MACAddressEdit")->text(), "02.00.00.12.34.56");
    EXPECT_EQ(f.dialogs.informations, QStringList({"Download Complete", "Read Complete"}));
    // The read's requests carry in their unwritten bytes what the write's last report left.
    const std::string left = " 'Password123' 00 'EthernetName012' 00 00*4 'Veridozov' 00*7 FF*14";
    const auto sent = sentToModule(*f.module);
    // 13 reports: the write's seven, then the read's six, which begin at index 7.
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(hexOf({sent.begin() + 7, sent.end()}),
              hexOfTables({"00 53 01" + left, "00 72 00" + left, "00 52 00" + left,
                           "00 72 01" + left, "00 52 01" + left, "00 4D 52" + left}));
}

TEST(ConfigWindow, TextThatIsNotAnIntegerStopsTheWriteBeforeTheModule) {
    WindowFixture f;
    f.create();
    // Two bad IP octets give a single "Invalid IP Address" line, and the empty mask octet gives
    // one for the mask: one line per address, not one per edit.
    setText(f, "IPAddr2Edit", "x");
    setText(f, "IPAddr3Edit", "y");
    setText(f, "SubMaskAddr2Edit", "");
    setText(f, "DeviceNameEdit", "Changed");
    leaveClockResting(f); // left over from an earlier conversation
    const std::size_t exchanged = f.module->transcript().size();

    f.click("WriteButton");

    EXPECT_EQ(logLines(f), QStringList({"Invalid IP Address", "Invalid Submask"}));
    EXPECT_EQ(f.dialogs.shown, QStringList{"error:There are errors"});
    EXPECT_EQ(f.module->transcript().size(), exchanged);
    // The record keeps the defaults: a refused write takes nothing from the window, not even the
    // valid device name.
    EXPECT_EQ(hexOf(f.form->serverConfig().bytes()), hexOf(defaultConfig().bytes()));
    EXPECT_EQ(f.form->sequencer().commsState(), kClockReply);
}

TEST(ConfigWindow, WriteWithoutAModuleKeepsTheWindowsValuesInTheRecord) {
    WindowFixture f;
    // The module is removed before the window is made, so the write finds no module.
    f.bus.clear();
    f.create();
    setText(f, "IPAddr4Edit", "77");

    f.click("WriteButton");

    EXPECT_EQ(f.dialogs.shown, QStringList{"error:Cannot find TALVORN"});
    // Unlike a write refused by its checks, this one stored the window's values in the record
    // before looking for a module.
    EXPECT_EQ(f.form->serverConfig().address(ConfigAddress::IPAddr)[3], 77);
    EXPECT_EQ(f.form->sequencer().commsState(), kIdle);
    EXPECT_TRUE(f.module->transcript().empty());
}

TEST(ConfigWindow, ReadCutOffAfterBlockZeroChangesTheRecordButNotTheWindow) {
    WindowFixture f;
    SimulatedModule::BlockPart part{};
    const auto data = bytesFrom("55 0A 00 00 02 0A 00 00 01 FF 00 00 00 07 1F 90");
    std::copy(data.begin(), data.end(), part.begin());
    f.module->setBlockPart(0, 0, part);
    // The module goes silent after three replies, so the read stalls waiting for block 1's first
    // part.
    f.module->stopReplyingAfter(3); // start, block 0 first part, block 0 second part
    f.create();
    const QStringList before = shown(f);

    f.click("ReadButton");
    ASSERT_TRUE(f.waitForState(kReadBlock1First));
    // Gives the stalled conversation time to act if it were going to, so the unchanged window
    // below does not depend on timing.
    QTest::qWait(50);

    EXPECT_EQ(f.form->sequencer().commsState(), kReadBlock1First);
    // The window is filled only at the end of a whole read, but the record below already holds
    // block 0.
    EXPECT_EQ(shown(f), before);
    EXPECT_TRUE(f.find<QLineEdit>("MACAddressEdit")->text().isEmpty());
    const ServerConfig &record = f.form->serverConfig();
    EXPECT_EQ(hexOf(std::span(record.bytes()).first(12)), "0A 00 00 02 0A 00 00 01 FF 00 00 00");
    EXPECT_EQ(hexOf(std::span(record.bytes()).subspan(124)), "01 01 01 00 90 1F 00 00");
    // The device name keeps its default because block 1, which carries it, never arrived.
    EXPECT_EQ(record.text(ConfigText::DeviceName), "TALVORN");
    EXPECT_TRUE(f.dialogs.shown.isEmpty());
}

TEST(ConfigWindow, ModuleAnsweringFFShowsWholeTexts) {
    WindowFixture f;
    f.module->setResponder([](const HidReport &request) -> std::optional<HidReport> {
        if (request[1] == kStart)
            return identityReply();
        // Every request after the start is answered with a report of all 0xFF bytes.
        HidReport reply;
        reply.fill(0xFF);
        return reply;
    });
    f.create();
    f.click("ReadButton");
    ASSERT_TRUE(f.waitForIdle());

    // Each 0xFF byte shows as U+00FF; with no terminator in the data, each text fills its whole
    // field of 32 or 16 characters.
    const QString ff = QString(QChar(0xFF));
    QStringList expected;
    for (const char *name : kOctetEdits)
        expected << QStringLiteral("%1=255").arg(name);
    expected << "DeviceNameEdit=" + ff.repeated(32) << "HTTPPasswordEdit=" + ff.repeated(16)
             << "HTTPUserNameEdit=" + ff.repeated(16) << "EthernetNameEdit=" + ff.repeated(16)
             << "DHCPEnableJvCheckBox=1"
             << "ProtectedServerPasswordJvCheckBox=1"
             << "AllServerPasswordJvCheckBox=1"
             << "DisableServerPasswordJvCheckBox=0"
             << "HTTPPortCSpinEdit=65534"; // the spin edit's own limit; the record keeps 65535
    EXPECT_EQ(shown(f), expected);
    // The record keeps the full value that the spin edit cannot show.
    EXPECT_EQ(f.form->serverConfig().httpPort(), 65535);
    EXPECT_EQ(f.find<QLineEdit>("MACAddressEdit")->text(), "FF.FF.FF.FF.FF.FF");
    EXPECT_EQ(f.dialogs.informations, QStringList{"Read Complete"});
    // A fresh window has sent nothing before, so the read requests carry zeros in the bytes they
    // do not use.
    EXPECT_EQ(hexOf(sentToModule(*f.module)),
              hexOfTables({"00 53 00*63", "00 72 00 00*62", "00 52 00 00*62", "00 72 01 00*62",
                           "00 52 01 00*62", "00 4D 52 00*62"}));
}

// What the module cannot take as typed is refused before it is touched: an octet
// outside 0..255 would be wrapped, a text too long would be cut or lose its terminator.
TEST(ConfigWindow, OutOfRangeOctetsAndTooLongTextsStopTheWrite) {
    WindowFixture f;
    f.create();
    // A record from a file may hold texts longer than the edits admit; they are shown whole.
    f.form->serverConfig().setText(ConfigText::HTTPPassword, QString(20, 'p'));
    f.form->ConfigToForm();
    ASSERT_EQ(f.find<QLineEdit>("HTTPPasswordEdit")->text(), QString(20, 'p'));
    // 300 is outside 0..255, and 32 characters are one more than a device name may have.
    setText(f, "GateWayAddr4Edit", "300");
    setText(f, "DeviceNameEdit", QString(32, 'D'));

    f.click("WriteButton");

    // One log line for each broken rule, including the password that came from the record, and a
    // single dialog for all of them.
    EXPECT_EQ(logLines(f), QStringList({"Invalid Gateway Address",
                                        "Device Name is too long (at most 31 characters)",
                                        "Password is too long (at most 11 characters)"}));
    EXPECT_EQ(f.dialogs.shown, QStringList{"error:There are errors"});
    EXPECT_TRUE(f.module->transcript().empty());
    // The gateway's last octet is still the default 1: a refused write leaves the record as it
    // was.
    EXPECT_EQ(f.form->serverConfig().address(ConfigAddress::GateWayAddr)[3], 1);
}

// A character the module's code page cannot hold would reach it as '?': the write is
// refused with one line per field naming the first such character, as for the other rules.
TEST(ConfigWindow, TextsOutsideTheCodePageStopTheWrite) {
    WindowFixture f;
    f.create();
    setText(f, "DeviceNameEdit", QString::fromUtf8("lab-日本"));
    setText(f, "HTTPUserNameEdit", QString::fromUtf8("Ωmega"));
    // The "é" is in Windows-1252, so the Ethernet name passes and the log below has only two
    // lines.
    setText(f, "EthernetNameEdit", QString::fromUtf8("café"));

    f.click("WriteButton");

    // Each line names only the field's first character that cannot be stored: "日", not the "本"
    // after it.
    EXPECT_EQ(logLines(f),
              QStringList({QString::fromUtf8("Device Name holds the character \"日\" (U+65E5), "
                                             "which the module cannot store (its code page is "
                                             "Windows-1252)"),
                           QString::fromUtf8("User Name holds the character \"Ω\" (U+03A9), "
                                             "which the module cannot store (its code page is "
                                             "Windows-1252)")}));
    EXPECT_EQ(f.dialogs.shown, QStringList{"error:There are errors"});
    EXPECT_TRUE(f.module->transcript().empty());
}

// The edits' limits hold for typing whatever the program showed in them: a longer text
// from a record can be kept or shortened, never grown.
TEST(ConfigWindow, TypingLimitsStayFixedAfterALongTextWasShown) {
    WindowFixture f;
    f.create();
    f.form->show();
    struct Case {
        const char *edit;
        int limit;
    };
    for (const Case &c : {Case{"DeviceNameEdit", 32}, Case{"EthernetNameEdit", 15},
                          Case{"HTTPUserNameEdit", 11}, Case{"HTTPPasswordEdit", 11}}) {
        SCOPED_TRACE(c.edit);
        auto *edit = f.find<QLineEdit>(c.edit);
        edit->clear();
        // Five characters past the limit are typed, to show that the extra ones are dropped.
        QTest::keyClicks(edit, QString(c.limit + 5, 'a'));
        EXPECT_EQ(edit->text(), QString(c.limit, 'a')) << "typing stops at the limit";

        // The device name's field is no wider than its limit: nothing longer to show.
        if (std::string_view(c.edit) == "DeviceNameEdit")
            continue;
        // Each field filled to its width, wider than the edit's limit.
        for (ConfigText text :
             {ConfigText::HTTPPassword, ConfigText::HTTPUserName, ConfigText::EthernetName})
            f.form->serverConfig().setText(text, QString(40, 'L'));
        f.form->ConfigToForm();
        const QString shown = edit->text();
        // The shown text must be longer than the limit, or the checks that follow would prove
        // nothing.
        ASSERT_GT(shown.size(), c.limit) << "shown whole, not cut to the limit";
        // Moves the cursor to the end without selecting, so the typed characters would be
        // appended.
        edit->end(false);
        QTest::keyClicks(edit, "xyz");
        EXPECT_EQ(edit->text(), shown) << "a shown text cannot grow";
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, "x");
        // After one Backspace the text is still longer than the limit, so the "x" is refused.
        EXPECT_EQ(edit->text(), shown.chopped(1)) << "nor grow back once shortened";
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_Delete);
        // Delete at position 0 drops the first character; together with the earlier Backspace,
        // both ends are gone.
        EXPECT_EQ(edit->text(), shown.mid(1, shown.size() - 2));
        edit->selectAll();
        QTest::keyClicks(edit, QString(c.limit + 3, 'b'));
        // Typing over the selection replaces the whole text, so the limit applies to the new text
        // again.
        EXPECT_EQ(edit->text(), QString(c.limit, 'b')) << "replaced, the limit holds again";
    }
}
