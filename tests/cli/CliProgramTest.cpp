#include "CliTestSupport.h"
#include "cli/CliOptions.h"
#include "cli/ProgressBar.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace talvorn;
using namespace talvorn::test;

namespace {

QString programDir() {
    return qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR");
}
QString cliProgram() {
    return programDir() + QStringLiteral("/talvorn-cli");
}

// The installed-style binary in a pipe: standard output and error kept apart.
CliResult runProgram(const QStringList &arguments, const QString &workingFolder = {}) {
    QProcess process;
    process.setProgram(cliProgram());
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start();
    CliResult result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Lines end in CR LF on Windows, as a console program's do there.
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput()).replace("\r\n", "\n");
    result.err = QString::fromLocal8Bit(process.readAllStandardError()).replace("\r\n", "\n");
    return result;
}

} // namespace

TEST(CliProgram, EveryCommandWorksWithTheSimulatedModule) {
    QTemporaryDir site;
    QFile page(site.filePath("index.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<h1>TALVORN</h1>");
    page.close();
    struct Case {
        QStringList arguments;
        QString out;
    };
    const Case cases[] = {
        {{"--simulate", "list"}, "sim:talvorn-0  0003      running       74565"},
        {{"--simulate", "read", "--json"}, "\"device-name\": \"TALVORN-SIM\""},
        {{"--simulate", "write", "--set", "device-name=Lab-3", "--verify"},
         "Verified: every field reads back as written\n"},
        {{"--simulate", "time", "set", "--at", "2012-06-05 10:20:30"}, "2012-06-05 10:20:3"},
        {{"--simulate", "time", "read"}, "-"},
        {{"--simulate", "download", site.path()}, "Downloaded "},
        {{"--version"}, "talvorn-cli 1."},
    };
    for (const Case &c : cases) {
        const CliResult result = runProgram(c.arguments);
        EXPECT_EQ(result.exit, 0) << c.arguments.join(' ').toStdString() << "\n" << result;
        EXPECT_TRUE(result.out.contains(c.out)) << c.arguments.join(' ').toStdString() << "\n"
                                                << result;
        // A pipe gets no progress bar.
        EXPECT_FALSE(result.err.contains('%')) << result;
    }
}

// Every simulated module answers as late as asked, whichever module: a read of the
// configuration (five exchanges, each after the identity) on the second of two modules
// takes at least five times the latency.
TEST(CliProgram, SimulatedLatencyHoldsUpEachReply) {
    QElapsedTimer timer;
    timer.start();
    const CliResult result = runProgram(
        {"--simulate", "2", "--simulate-latency", "40", "--serial", "74566", "read", "--json"});
    EXPECT_EQ(result.exit, 0) << result;
    EXPECT_GE(timer.elapsed(), 5 * 40);
}

TEST(CliProgram, ProgressBarOnAPseudoTerminal) {
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "script not found (Debian package bsdutils)";
    QTemporaryDir files;
    QFile image(files.filePath("pages.bin"));
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(20000, 'p'));
    image.close();
    // script runs the command on a pseudo-terminal and copies what it shows.
    QProcess process;
    process.start(script,
                  {"-qec",
                   cliProgram() + QStringLiteral(" --simulate download --any-format --image ") +
                       image.fileName(),
                   "/dev/null"});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString shown = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\r[------------------------]   0%  0/20000 bytes"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        QRegularExpression("\\r\\[#{24}\\] 100%  20000/20000 bytes  [0-9.]+ kB/s  in 0:0[0-9]")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains("Downloaded 20000 bytes to sim:talvorn-0")) << shown.toStdString();
}

TEST(CliProgram, ReadmeProvisioningExampleRunsAsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "the example is a bash script";
#endif
    QFile readme(QStringLiteral(TALVORN_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QRegularExpression block("<!-- bench\\.sh:[^\\n]*-->\\n```bash\\n(.*?)```",
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = block.match(text);
    ASSERT_TRUE(match.hasMatch()) << "README.md has no bench.sh block";

    QTemporaryDir work;
    QFile scriptFile(work.filePath("bench.sh"));
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    scriptFile.write(match.captured(1).toUtf8());
    scriptFile.close();
    ASSERT_EQ(runProgram({"--simulate", "read", "-o", "lab.dat"}, work.path()).exit, 0);
    // The plan the README's lines make: a row for each simulated module's serial number.
    QFile plan(work.filePath("lab.csv"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write("serial,ip,device-name\n74565,192.168.0.21,lab-{serial}\n"
               "74566,192.168.0.22,lab-{serial}\n");
    plan.close();
    ASSERT_TRUE(QDir(work.path()).mkdir("site"));
    QFile page(work.filePath("site/index.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<h1>Lab</h1>\n");
    page.close();

    const auto runScript = [&] {
        QProcess process;
        process.setWorkingDirectory(work.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", programDir() + ":" + environment.value("PATH"));
        process.setProcessEnvironment(environment);
        process.start("bash", {"bench.sh", "--simulate", "2"});
        EXPECT_TRUE(process.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    };
    const QString first = runScript();
    EXPECT_TRUE(first.contains(QRegularExpression("74565 +sim:talvorn-0  done\\n")))
        << first.toStdString();
    EXPECT_TRUE(first.contains(QRegularExpression("74566 +sim:talvorn-1  done\\n")))
        << first.toStdString();
    EXPECT_TRUE(first.endsWith("2 done, 0 failed, 0 skipped\n")) << first.toStdString();
    // Run again with the same report: nothing left to do.
    const QString second = runScript();
    EXPECT_TRUE(second.endsWith("0 done, 0 failed, 2 skipped\n")) << second.toStdString();
}

// A local time the clocks skip has no moment to set; the zone is the process's own, so the
// program runs in one with a spring-forward gap.
TEST(CliProgram, AtInTheSpringForwardGapIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "the zone is set through TZ";
#endif
    if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")))
        GTEST_SKIP() << "no zone data (Debian package tzdata)";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    process.setProcessEnvironment(environment);
    for (const auto &[at, exit] :
         {std::pair{"2026-03-29 02:30:00", 1}, {"2026-03-29 03:30:00", 0}}) {
        process.start(cliProgram(), {"--simulate", "-q", "time", "set", "--at", at});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), exit) << at << "\n" << err.toStdString();
        if (exit == 1)
            EXPECT_TRUE(err.contains("does not exist in this computer's time zone"))
                << err.toStdString();
    }
}

TEST(CliProgressBar, LineShowsBytesPercentRateAndTimeLeft) {
    struct Case {
        std::int64_t done, total;
        double seconds;
        bool finished;
        const char *line;
    };
    const Case cases[] = {
        {0, 131000, 0, false,
         "[------------------------]   0%  0/131000 bytes  -- kB/s  -:-- left"},
        {65500, 131000, 3.0, false,
         "[############------------]  50%  65500/131000 bytes  21.8 kB/s  0:03 left"},
        {131000, 131000, 6.25, true,
         "[########################] 100%  131000/131000 bytes  21.0 kB/s  in 0:06"},
        {100, 100, 0.01, true,
         "[########################] 100%  100/100 bytes  10.0 kB/s  in 0:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cli::ProgressBar::Line(c.done, c.total, c.seconds, c.finished), c.line);
}

TEST(CliOptions, SerialNumbersAndClockTexts) {
    EXPECT_EQ(cli::ParseSerialNumber("4294967295"), 4294967295u);
    EXPECT_EQ(cli::ParseSerialNumber("-1"), 4294967295u);
    EXPECT_EQ(cli::ParseSerialNumber("0"), 0u);
    EXPECT_FALSE(cli::ParseSerialNumber("4294967296"));
    EXPECT_FALSE(cli::ParseSerialNumber("0x10"));
    EXPECT_EQ(cli::ParseClockText("2012-06-05T10:20:30"),
              QDateTime(QDate(2012, 6, 5), QTime(10, 20, 30)));
    EXPECT_FALSE(cli::ParseClockText("2012-02-30 10:20:30"));
    EXPECT_FALSE(cli::ParseClockText("2012-06-05"));
}

#ifndef _WIN32 // a fifo for the trace and SIGINT sent with kill(): POSIX only
// Ctrl-C mid-download: the conversation ends after the exchange under way, the command
// says where it stopped and what that leaves, and exits 128 + 2 with every report of the
// trace answered. The trace goes into a pipe that the test reads slowly, so the download
// is still running when the signal comes.
TEST(CliProgram, InterruptStopsAfterTheCurrentExchange) {
    QTemporaryDir dir;
    const QString image = dir.filePath("big.bin");
    writeBytes(image, std::vector<std::uint8_t>(100000, 'x'));
    const QString fifo = dir.filePath("trace");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    QProcess process;
    process.start(cliProgram(),
                  {"--simulate", "--trace", fifo, "download", "--any-format", "--image", image});
    QFile trace(fifo);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    QStringList lines;
    while (lines.size() < 40) {
        const QByteArray line = trace.readLine();
        ASSERT_FALSE(line.isEmpty()) << "the trace ended early";
        lines << QString::fromLatin1(line).trimmed();
    }
    ASSERT_EQ(::kill(pid_t(process.processId()), SIGINT), 0);
    for (QByteArray line = trace.readLine(); !line.isEmpty(); line = trace.readLine())
        lines << QString::fromLatin1(line).trimmed();
    ASSERT_TRUE(process.waitForFinished(10000));

    EXPECT_EQ(process.exitCode(), 130);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(err.contains(QRegularExpression(
        "sim:talvorn-0: Download Web Pages: stopped after report \\d+ \\(w\\) and its reply; the "
        "module holds part of the new pages: download them again")))
        << err.toStdString();
    lines.removeFirst(); // the header
    const auto out = lines.filter(" OUT ").size();
    EXPECT_EQ(out, lines.filter(" IN ").size()) << "every report sent has its reply";
    EXPECT_LT(out, 100000 / 32) << "stopped before the end";
    EXPECT_TRUE(lines.last().contains(" IN ")) << lines.last().toStdString();
}

// Ctrl-C or SIGTERM while --wait waits for a module: the signal's status, and word that
// nothing was sent, not "Cannot find TALVORN" as if the wait had run out.
TEST(CliProgram, SignalWhileWaitingForAModule) {
    struct Case {
        int signal;
        QStringList command;
        QString waitingFor;
    };
    const Case cases[] = {
        {SIGINT, {"--device", "sim:none", "read"}, "a module at sim:none"},
        {SIGTERM, {"--serial", "1", "list"}, "the module with serial number 1"},
        {SIGTERM, {"write", "--set", "ip=10.0.0.9"}, "a module"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        // With --simulate the module is there but not the one asked for; without it there is
        // none (no module is attached to a test machine).
        QStringList arguments = {"--wait=30"};
        if (c.command.first() != QLatin1String("write"))
            arguments << "--simulate";
        arguments << c.command;
        QProcess process;
        process.start(cliProgram(), arguments);
        QElapsedTimer timer;
        timer.start();
        QByteArray err;
        while (!err.contains("waiting for") && process.state() != QProcess::NotRunning &&
               timer.elapsed() < 20000) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        ASSERT_TRUE(err.contains("waiting for")) << err.toStdString();
        ASSERT_EQ(::kill(pid_t(process.processId()), c.signal), 0);
        ASSERT_TRUE(process.waitForFinished(10000));
        err += process.readAllStandardError();
        EXPECT_LT(timer.elapsed(), 20000);
        EXPECT_EQ(process.exitCode(), 128 + c.signal) << err.toStdString();
        EXPECT_TRUE(err.contains("stopped while waiting for " + c.waitingFor.toUtf8()))
            << err.toStdString();
        EXPECT_TRUE(err.contains("nothing was sent") || err.contains("nothing was changed"))
            << err.toStdString();
        EXPECT_FALSE(err.contains("Cannot find TALVORN")) << err.toStdString();
    }
}
#endif
