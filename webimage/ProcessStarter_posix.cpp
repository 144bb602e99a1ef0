// The POSIX starter: posix_spawn reports why a program could not be started as an errno,
// which the image build turns into its own texts. The child's standard error goes to a
// pipe, so the build can tell the user why the packer failed.
#include "webimage/ProcessStarter.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace talvorn {
namespace {

class Pipe {
  public:
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    bool open() { return ::pipe2(fds_, O_CLOEXEC) == 0; }
    int end(int which) const { return fds_[which]; }
    void closeEnd(int which) {
        if (fds_[which] >= 0)
            ::close(fds_[which]);
        fds_[which] = -1;
    }

  private:
    int fds_[2] = {-1, -1};
};

// Reads what is there without waiting; keeps the first bytes, drops the rest so the
// child never blocks on a full pipe. False at the end of the output.
bool drain(int fd, QByteArray &kept) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            const qsizetype room = ProcessOutcome::kErrorOutputLimit - kept.size();
            if (room > 0)
                kept.append(buffer, std::min<qsizetype>(room, count));
            continue;
        }
        if (count == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

class PosixProcessStarter final : public ProcessStarter {
  public:
    ProcessOutcome startAndWait(const QString &program, const QStringList &arguments) override {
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

        ProcessOutcome outcome;
        Pipe errors;
        if (!errors.open()) {
            outcome.startError = errno;
            return outcome;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, errors.end(1), STDERR_FILENO);
        pid_t child = 0;
        outcome.startError =
            posix_spawn(&child, path.constData(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        errors.closeEnd(1);
        if (!outcome.started())
            return outcome;

        // Read while the child runs; stop at its end even when a program it started
        // keeps the pipe open.
        const int fd = errors.end(0);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        int status = 0;
        bool ended = false;
        bool open = true;
        while (!ended) {
            if (open) {
                pollfd ready{fd, POLLIN, 0};
                ::poll(&ready, 1, 100);
                open = drain(fd, outcome.errorOutput);
            }
            pid_t done = 0;
            do {
                done = ::waitpid(child, &status, open ? WNOHANG : 0);
            } while (done < 0 && errno == EINTR);
            ended = done != 0;
        }
        if (open)
            drain(fd, outcome.errorOutput);
        if (WIFSIGNALED(status)) {
            outcome.endedBySignal = true;
            outcome.exitStatus = WTERMSIG(status);
        } else if (WIFEXITED(status)) {
            outcome.exitStatus = WEXITSTATUS(status);
        }
        return outcome;
    }
};

} // namespace

ProcessStarter &systemProcessStarter() {
    static PosixProcessStarter starter;
    return starter;
}

} // namespace talvorn
