#pragma once

#include "cli/CliRunner.h"
#include "config/ConfigMapping.h"
#include "persist/SettingsFile.h"
#include "sim/SimulatedBus.h"
#include "webimage/WebImageTestSupport.h" // PrintTo for QString

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace talvorn::test {

struct CliResult {
    int exit = -1;
    QString out;
    QString err;
    QByteArray outBytes; // what went to standard output as bytes (read -o -)
    qint64 elapsedMs = 0;
};

inline std::ostream &operator<<(std::ostream &os, const CliResult &result) {
    return os << "exit " << result.exit << "\nstdout:\n"
              << result.out.toStdString() << "stderr:\n"
              << result.err.toStdString();
}

// talvorn-cli in process: a simulated bus in place of the machine's devices, output
// captured, private folders, a fixed clock.
class CliHarness {
  public:
    QTemporaryDir temp;
    QTemporaryDir files;
    SimulatedBus bus;
    std::shared_ptr<SimulatedModule> module;
    cli::CliEnvironment env;
    QDateTime fixedNow{QDate(2012, 6, 5), QTime(10, 20, 30, 999)};
    bool errIsTerminal = false;
    QByteArray in; // standard input

    // One running module at sim:talvorn-0 with the factory configuration.
    CliHarness() : module(bus.addModule(3, "sim:talvorn-0")) {
        module->loadFactoryConfiguration();
        env.bus = &bus;
        env.programFolder = qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR");
        env.tempFolder = temp.path() + QLatin1Char('/');
        env.now = [this] { return fixedNow; };
        env.pollInterval = std::chrono::milliseconds(20);
    }

    CliResult run(const QStringList &arguments) {
        CliResult result;
        env.out = [&result](const QString &text) { result.out += text; };
        env.err = [&result](const QString &text) { result.err += text; };
        env.outBytes = [&result](const QByteArray &bytes) { result.outBytes += bytes; };
        env.readIn = [this](qint64 limit) { return in.left(limit); };
        env.errIsTerminal = errIsTerminal;
        QElapsedTimer timer;
        timer.start();
        result.exit = cli::RunCli(arguments, env);
        result.elapsedMs = timer.elapsed();
        return result;
    }

    QString file(const QString &name) const { return files.filePath(name); }

    QString writeText(const QString &name, const QByteArray &text) const {
        QFile out(file(name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + name.toStdString());
        out.write(text);
        return out.fileName();
    }

    // A data file of the defaults with `fields` typed over them, as the window saves it.
    QString writeDat(const QString &name, const ConfigFields &fields) const {
        ServerConfig record;
        SetConfigDefaults(record);
        FormToConfig(fields, record);
        if (!WriteSettingsFile(file(name), record.bytes()).ok)
            throw std::runtime_error("cannot write " + name.toStdString());
        return file(name);
    }
};

} // namespace talvorn::test
