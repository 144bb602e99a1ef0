#pragma once

#include "registry/ConversationRegistry.h"
#include "support/WindowFixture.h"
#include "support/PageFolder.h"
#include "webimage/ProcessStarter.h"
#include "webimage/WebImageBuild.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>

#include <vector>

namespace talvorn::test {

inline constexpr int kImageSize = 70; // three data reports, the last one short

// The five commands as a user clicks them, with what a normal run sends and shows.
struct Command {
    const char *name;
    const char *button;
    const char *conversation; // its name in the registry
    const char *result;       // the information box that ends a normal run starts with this

    const ConversationKind &kind() const {
        return *FindConversation(QString::fromLatin1(conversation));
    }
    // Reports the utility sends in a normal run, start report included.
    int reports() const {
        ConversationInputs inputs;
        inputs.clock = [] { return QDateTime::currentDateTime(); };
        inputs.image.bytes.resize(kImageSize);
        return kind().reportsForResult(*kind().make(inputs));
    }
};

inline const Command kCommands[] = {
    {"Read", "ReadButton", "read", "Read Complete"},
    {"Write", "WriteButton", "write", "Download Complete"},
    {"SetTime", "SetTimeButton", "time set", "Module Time: "},
    {"ReadTime", "ReadTimeButton", "time read", "Module Time: "},
    {"Download", "DownloadWebPagesButton", "download", "Download complete\rFile size: 70 bytes"},
};

// Stands in for the packer: writes a fixed image where the packer would.
class ImageStarter final : public ProcessStarter {
  public:
    explicit ImageStarter(QString tempFolder) : tempFolder_(std::move(tempFolder)) {}
    ProcessOutcome startAndWait(const QString &, const QStringList &) override {
        QFile file(ImageFileName(tempFolder_));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            for (int i = 0; i < kImageSize; ++i)
                file.putChar(static_cast<char>(i * 7 + 1));
        return {};
    }

  private:
    QString tempFolder_;
};

// The real window, reader thread and simulated module, ready for every command.
struct ConversationWindow {
    WindowFixture f;
    PageFolder source;
    ImageStarter starter{f.platform.tempFolder};

    ConversationWindow() {
        f.module->loadFactoryConfiguration();
        f.platform.processStarter = &starter;
        f.create();
        f.find<QLineEdit>("SourceDirectoryEdit")->setText(source.path());
    }

    QProgressBar *bar() const { return f.find<QProgressBar>("WebPageAdvSmoothProgressBar"); }

    bool finished(int timeoutMs = 5000) {
        return waitUntil(
            [this] {
                return !f.dialogs.shown.isEmpty() && f.form->sequencer().commsState() == kIdle &&
                       !f.form->sequencer().running();
            },
            timeoutMs);
    }

    // Clicks `command` and waits until report `number` went out and its reply is held.
    bool runUntilHeld(const Command &command, int number) {
        f.module->holdReplyTo(number);
        f.click(command.button);
        return waitUntil([this] { return f.module->holdingReply(); });
    }
};

// What `command` sends when it runs alone, from a window showing `shown` and a transmit
// report holding `before`.
inline std::vector<HidReport> soloReports(const Command &command, const ServerConfig &shown,
                                          const HidReport &before) {
    ConversationWindow w;
    w.f.form->serverConfig() = shown;
    w.f.form->ConfigToForm();
    w.f.form->sequencer().sequencer().transmitReport() = before;
    w.f.click(command.button);
    w.finished();
    return w.f.module->reportsReceived();
}

} // namespace talvorn::test
