#include "ConversationTestSupport.h"
#include "config/ConfigTestSupport.h"
#include "persist/SettingsFileCodec.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <chrono>

using namespace talvorn;
using namespace talvorn::test;

namespace {

std::vector<std::string> hexFrom(const std::vector<HidReport> &reports, std::size_t first) {
    std::vector<std::string> texts;
    for (std::size_t i = first; i < reports.size(); ++i)
        texts.push_back(toHex(reports[i]));
    return texts;
}

QString lastLogLine(const ConversationWindow &w) {
    return w.f.find<QPlainTextEdit>("LogMemo")->toPlainText().split('\n').back();
}

} // namespace

// A second command clicked while the reply to any report of a running conversation is
// still on its way: that late reply is dropped, and the second command then runs exactly
// as it runs alone.
TEST(ConversationOverlap, SecondCommandEndsNormallyWhateverReportTheFirstWaitsFor) {
    for (const Command &first : kCommands) {
        for (int number = 1; number <= first.reports(); ++number) {
            for (const Command &second : kCommands) {
                SCOPED_TRACE(std::string(first.name) + " at report " + std::to_string(number) +
                             ", then " + second.name);
                ConversationWindow w;
                ASSERT_TRUE(w.runUntilHeld(first, number));
                const HidReport before = w.f.module->reportsReceived().back();
                w.f.form->FormToConfig();
                const ServerConfig shown = w.f.form->serverConfig();

                w.f.click(second.button);
                EXPECT_EQ(w.f.module->reportCount(), number)
                    << "the start report waits for the reply still due";
                EXPECT_TRUE(w.bar()->isHidden());
                w.f.module->releaseHeldReply();
                ASSERT_TRUE(w.finished());

                EXPECT_EQ(w.f.dialogs.errors, QStringList{});
                ASSERT_EQ(w.f.dialogs.informations.size(), 1);
                EXPECT_TRUE(w.f.dialogs.informations.front().startsWith(second.result));
                EXPECT_TRUE(w.bar()->isHidden());
                const auto sent = w.f.module->reportsReceived();
                EXPECT_EQ(hexFrom(sent, std::size_t(number)),
                          hexFrom(soloReports(second, shown, before), 0));
                if (second.button == std::string("ReadButton"))
                    EXPECT_EQ(w.f.find<QLineEdit>("MACAddressEdit")->text(), "02.00.00.12.34.56");
            }
        }
    }
}

// A reply that never comes holds a new command up for the grace time only.
TEST(ConversationOverlap, ReplyLostForGoodDelaysTheNextCommandByTheGraceTimeOnly) {
    for (const Command &first : kCommands) {
        SCOPED_TRACE(first.name);
        ConversationWindow w;
        constexpr std::chrono::milliseconds grace{100};
        w.f.form->sequencer().setAbandonGrace(grace);
        ASSERT_TRUE(w.runUntilHeld(first, 2));
        const auto clicked = std::chrono::steady_clock::now();
        w.f.click("ReadButton");
        ASSERT_TRUE(w.finished());
        const auto waited = std::chrono::steady_clock::now() - clicked;
        EXPECT_GE(waited, grace * 9 / 10);
        EXPECT_LT(waited, kReplyTimeout / 2) << "not held up until the reply time-out";
        EXPECT_EQ(w.f.dialogs.shown, QStringList{"info:Read Complete"});
        EXPECT_EQ(w.f.find<QLineEdit>("IPAddr1Edit")->text(), "192");
    }
}

// Exit while a reply is on its way: the conversation ends first, so nothing it would
// still do reaches the window, and Yes saves what the window showed at the click.
TEST(ConversationClose, CloseAtEveryStepSavesTheWindowAsTheUserSawIt) {
    for (const Command &command : kCommands) {
        for (int number = 1; number <= command.reports(); ++number) {
            SCOPED_TRACE(std::string(command.name) + " at report " + std::to_string(number));
            ConversationWindow w;
            QTemporaryDir files;
            const QString saved = files.filePath("kept.dat");
            ASSERT_TRUE(w.runUntilHeld(command, number));
            w.f.find<QLineEdit>("IPAddr4Edit")->setText("77");
            w.f.form->FormToConfig();
            const ServerConfig::Bytes seen = w.f.form->serverConfig().bytes();

            w.f.dialogs.answers = {Dialogs::Answer::Yes};
            w.f.dialogs.fileNames = {saved};
            w.f.dialogs.onConfirm = [&](const QString &) {
                // The late reply reaches the window while the prompt is open.
                w.f.module->releaseHeldReply();
                QTest::qWait(30);
            };
            EXPECT_TRUE(w.f.form->close());

            EXPECT_EQ(w.f.dialogs.shown,
                      QStringList({"confirm:Data has changed\nSave now?", "save"}));
            EXPECT_EQ(w.f.module->reportCount(), number) << "nothing sent after Exit";
            QFile file(saved);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ASSERT_EQ(bytes.size(), qsizetype(SettingsFileLayout::kFileSize));
            EXPECT_EQ(hexOf(std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()) +
                                          SettingsFileLayout::kRecord,
                                      SettingsFileLayout::kRecordSize)),
                      hexOf(seen));
        }
    }
}

// A module that stops answering at a step of each conversation: an error within the
// reply time-out, the sequencer idle, the bar hidden, a late reply dropped, and the same
// command works again.
TEST(ConversationSilence, NoReplyEndsTheConversationWithinTheTimeOut) {
    struct Case {
        const Command &command;
        int silentAt;
        const char *logLine;
    };
    const Case cases[] = {
        // Each says what the module now holds and what to do.
        {kCommands[0], 4,
         "Read From TALVORN: no reply to report 4 (r) within 0.2 s; nothing on the module was "
         "changed"},
        {kCommands[1], 5,
         "Write To TALVORN: no reply to report 5 (d) within 0.2 s; the module may hold part of "
         "the new configuration: write it again"},
        {kCommands[2], 2,
         "Set Time: no reply to report 2 (T) within 0.2 s; the module's clock may or may not be "
         "set: set it again"},
        {kCommands[3], 1,
         "Read Time: no reply to report 1 (S) within 0.2 s; nothing on the module was changed"},
        {kCommands[4], 4,
         "Download Web Pages: no reply to report 4 (w) within 0.2 s; the module holds part of "
         "the new pages: download them again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.name);
        ConversationWindow w;
        w.f.form->sequencer().setReplyTimeout(std::chrono::milliseconds(200));
        w.f.form->show();
        ASSERT_TRUE(w.runUntilHeld(c.command, c.silentAt));
        const auto held = std::chrono::steady_clock::now();
        ASSERT_TRUE(w.finished());
        EXPECT_LT(std::chrono::steady_clock::now() - held, std::chrono::seconds(2));
        ASSERT_EQ(w.f.dialogs.errors.size(), 1);
        EXPECT_EQ(w.f.dialogs.errors.front().section('\n', 0, 0), "TALVORN stopped answering");
        EXPECT_TRUE(w.f.dialogs.informations.isEmpty());
        EXPECT_EQ(lastLogLine(w), c.logLine);
        EXPECT_TRUE(w.bar()->isHidden());

        w.f.module->releaseHeldReply();
        // Read by the reader thread, then handed over: under a sanitizer or a busy machine
        // that takes longer than a fixed pause.
        ASSERT_TRUE(waitUntil([&] { return w.f.module->repliesWaiting() == 0; }));
        QTest::qWait(30);
        EXPECT_TRUE(w.f.dialogs.informations.isEmpty()) << "the late reply is dropped";
        EXPECT_EQ(w.f.module->reportCount(), c.silentAt);

        w.f.dialogs.shown.clear();
        w.f.click(c.command.button);
        ASSERT_TRUE(w.finished());
        ASSERT_EQ(w.f.dialogs.informations.size(), 1)
            << w.f.dialogs.errors.join('|').toStdString() << " / " << lastLogLine(w).toStdString();
        EXPECT_TRUE(w.f.dialogs.informations.front().startsWith(c.command.result));
    }
}
