// The POSIX starter: posix_spawn reports why a program could not be started as an errno,
// which the image build turns into its own texts.
#include "webimage/ProcessStarter.h"

#include <QFile>

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace talvorn {
namespace {

class PosixProcessStarter final : public ProcessStarter {
  public:
    int startAndWait(const QString &program, const QStringList &arguments) override {
        const QByteArray path = QFile::encodeName(program);
        std::vector<QByteArray> texts;
        texts.reserve(static_cast<std::size_t>(arguments.size()));
        for (const QString &argument : arguments)
            texts.push_back(QFile::encodeName(argument));
        std::vector<char *> argv;
        argv.reserve(texts.size() + 1);
        for (QByteArray &text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        pid_t child = 0;
        const int failure =
            posix_spawn(&child, path.constData(), nullptr, nullptr, argv.data(), environ);
        if (failure != 0)
            return failure;
        // The exit status does not matter, only that the program has ended.
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return 0;
    }
};

} // namespace

ProcessStarter &systemProcessStarter() {
    static PosixProcessStarter starter;
    return starter;
}

} // namespace talvorn
