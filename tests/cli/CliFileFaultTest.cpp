// What talvorn-cli writes, on real disks that fail: a file system full to the last byte, one
// mounted read-only, a standard output of /dev/full or closed. Each save fails with exit
// status 4 and the system's reason, and whatever file was there before stays byte for byte;
// a trace that cannot be written is said once and the command's own outcome stands.
#ifdef __linux__
#include "CliTestSupport.h"
#include "support/SmallFileSystem.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

QString cliProgram() {
    return qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR") + QStringLiteral("/talvorn-cli");
}

// The program through a shell, so that standard output can be redirected or closed as a
// user's shell does it: `redirect` is the shell's words after the command ("> FILE", ">&-").
CliResult runShell(const QStringList &arguments, const QString &redirect = {}) {
    QProcess process;
    process.start(QStringLiteral("/bin/sh"),
                  QStringList{"-c", QStringLiteral("\"$0\" \"$@\" ") + redirect, cliProgram()} +
                      arguments);
    CliResult result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.outBytes = process.readAllStandardOutput();
    result.out = QString::fromLocal8Bit(result.outBytes);
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

struct Site {
    QTemporaryDir folder;
    Site() {
        QFile page(folder.filePath("index.htm"));
        if (page.open(QIODevice::WriteOnly))
            page.write("<h1>TALVORN</h1>");
    }
    QString path() const { return folder.path(); }
};

} // namespace

// Each file a command writes, first written on a healthy disk, then again once the disk is
// full or read-only: exit 4, the reason, the old file unchanged, nothing left beside it.
TEST(CliFileFaults, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    const Site site;
    struct Writer {
        const char *name;
        const char *file;
        std::function<QStringList(const QString &path)> arguments;
        const char *error; // what standard error says before the reason
    };
    const Writer writers[] = {
        {"read -o FILE.dat", "old.dat",
         [](const QString &path) { return QStringList{"--simulate", "-q", "read", "-o", path}; },
         "Cannot save file. "},
        {"read -o FILE.json", "old.json",
         [](const QString &path) { return QStringList{"--simulate", "-q", "read", "-o", path}; },
         "Cannot save file. "},
        {"the simulated module's state", "st.json",
         [](const QString &path) {
             return QStringList{"--simulate-state", path, "-q", "time", "set"};
         },
         "cannot save the simulated module's state: "},
        {"pack", "site.bin",
         [&site](const QString &path) { return QStringList{"pack", site.path(), "-o", path}; },
         "cannot save the image: "},
    };
    for (const Writer &writer : writers) {
        for (const FileSystemFault &fault : kFileSystemFaults) {
            SCOPED_TRACE(std::string(writer.name) + ", " + fault.name);
            SmallFileSystem fs;
            TALVORN_NEEDS_MOUNT(fs);
            const QString path = fs.filePath(writer.file);
            const CliResult first = runShell(writer.arguments(path));
            ASSERT_EQ(first.exit, 0) << first;
            const QByteArray old = contents(path);
            ASSERT_FALSE(old.isEmpty());
            ASSERT_TRUE(fault.make(fs));

            const CliResult second = runShell(writer.arguments(path));
            EXPECT_EQ(second.exit, 4) << second;
            EXPECT_TRUE(second.err.contains(writer.error)) << second;
            EXPECT_TRUE(second.err.contains(fault.reason)) << second;
            EXPECT_FALSE(second.out.contains("Packed")) << "no success is claimed\n" << second;
            EXPECT_EQ(contents(path), old);
            EXPECT_EQ(fs.names(), QStringList{writer.file}) << "no temporary file is left";
        }
    }
}

// Standard output is a file too: full (/dev/full, or a file on a full disk) or closed, every
// command that writes there ends with exit 4 and one line naming standard output and the
// reason, whether it writes text, JSON or a data file's bytes.
TEST(CliFileFaults, AStandardOutputThatCannotBeWrittenIsExit4) {
    const Site site;
    QTemporaryDir scratch;
    const QString image = scratch.filePath("site.bin");
    ASSERT_EQ(runShell({"pack", site.path(), "-o", image}).exit, 0);
    SmallFileSystem fs;
    TALVORN_NEEDS_MOUNT(fs);
    ASSERT_TRUE(fs.fill());
    const QString backup = fs.filePath("backup.dat");
    struct Output {
        QString redirect;
        const char *reason;
    };
    const Output outputs[] = {
        {"> /dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"},
        {"> '" + backup + "'", "No space left on device"},
    };
    const QStringList commands[] = {
        {"--simulate", "read", "-o", "-"},
        {"--simulate", "read"},
        {"--simulate", "read", "--json"},
        {"--simulate", "list"},
        {"--simulate", "list", "--json"},
        {"image", "list", image},
        {"--version"},
    };
    for (const Output &output : outputs) {
        for (const QStringList &command : commands) {
            SCOPED_TRACE((command.join(' ') + ' ' + output.redirect).toStdString());
            const CliResult result = runShell(command, output.redirect);
            EXPECT_EQ(result.exit, 4) << result;
            EXPECT_EQ(result.err.count("talvorn-cli: cannot write standard output: "), 1)
                << result;
            EXPECT_TRUE(result.err.contains(output.reason)) << result;
        }
    }
}

// A trace on a full disk: said once, naming the file and the reason, and the read itself
// goes on to its result and exit status 0.
TEST(CliFileFaults, ATraceThatCannotBeWrittenIsSaidOnce) {
    SmallFileSystem fs;
    TALVORN_NEEDS_MOUNT(fs);
    const QString trace = fs.filePath("trace.txt");
    QFile(trace).open(QIODevice::WriteOnly);
    ASSERT_TRUE(fs.fill());
    const CliResult result = runShell({"--simulate", "--trace", trace, "read"});
    EXPECT_EQ(result.exit, 0) << result;
    EXPECT_TRUE(result.out.contains("mac")) << result;
    EXPECT_EQ(result.err.count("cannot write the trace file"), 1) << result;
    EXPECT_TRUE(result.err.contains(trace + ": cannot write the trace file: No space left on "
                                            "device"))
        << result;
}

// Ctrl-C or SIGTERM while a report waits for a silent module's reply ends the command at
// once, not at the end of the time-out, and says what that leaves.
TEST(CliFileFaults, AStopWhileAReplyIsAwaitedEndsAtOnce) {
    struct Case {
        int signal;
        const char *fault; // the module falls silent after this report
        QStringList command;
        const char *leaves; // empty: only that something was said about the module
        int times = 1;
    };
    const Case cases[] = {
        {SIGINT, "silent-after=3", {"read"},
         "waited for its reply; nothing on the module was changed"},
        // Ctrl-C twice: whichever ends it, it says what it leaves.
        {SIGINT, "silent-after=3", {"read"}, "", 2},
        // The write reads the module first (six reports), then writes.
        {SIGTERM, "silent-after=8",
         {"write", "--set", "ip=10.0.0.9"},
         "waited for its reply; the module may hold part of the new configuration: write it "
         "again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        QProcess process;
        process.start(cliProgram(),
                      QStringList{"--simulate-fault", c.fault, "--timeout", "30"} + c.command);
        ASSERT_TRUE(process.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        // The module has fallen silent; the command waits for a reply.
        QThread::msleep(1000);
        const pid_t pid = pid_t(process.processId());
        for (int i = 0; i < c.times; ++i)
            ::kill(pid, c.signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_EQ(process.exitCode(), 128 + c.signal);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(err.contains(c.leaves)) << err.toStdString();
        EXPECT_TRUE(err.contains("module")) << err.toStdString();
    }
}
#endif
