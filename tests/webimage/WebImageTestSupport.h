#pragma once

#include "webimage/ProcessStarter.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <vector>

// Readable failures for QString comparisons.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace talvorn::test {

// Image bytes that differ from chunk to chunk and from the zeros of a fresh report.
inline std::vector<std::uint8_t> patternImage(int size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[std::size_t(i)] = static_cast<std::uint8_t>(i * 7 + i / 256 + 1);
    return bytes;
}

inline void writeBytes(const QString &fileName, const std::vector<std::uint8_t> &bytes) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + fileName.toStdString());
    file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
}

inline QString shellQuoted(const QString &text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

#ifdef _WIN32
// No shell to run a script: the fake packer is talvorn_fake_packer.exe, copied in as MPFS2.exe,
// and its script (see tests/support/fake_packer/FakePacker.cpp) lies beside it.
inline QString writeFakePacker(const QString &programFolder, const QString &body) {
    const QString path = programFolder + QStringLiteral("/MPFS2.exe");
    QFile::remove(path);
    if (!QFile::copy(qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR") +
                         QStringLiteral("/talvorn_fake_packer.exe"),
                     path))
        throw std::runtime_error("cannot copy the fake packer");
    QFile script(path + QStringLiteral(".script"));
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the fake packer's script");
    script.write(body.toUtf8());
    return path;
}

// A packer that copies `image` to Pages.bin in the temporary folder it is given.
inline QString copyingPackerBody(const QString &image, int exitCode = 0) {
    return QStringLiteral("copy %1\nexit %2").arg(image).arg(exitCode);
}

// A fake packer written as a shell script cannot run here.
#define SKIP_WITHOUT_SHELL_PACKER() GTEST_SKIP() << "this fake packer is a shell script"
#else
// Writes an executable shell script named MPFS2.exe into `programFolder`. The script body
// finds the packer's operands split into $1 (source), $2 (temporary folder) and $3.
inline QString writeFakePacker(const QString &programFolder, const QString &body) {
    const QString path = programFolder + QStringLiteral("/MPFS2.exe");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the fake packer");
    file.write("#!/bin/sh\n");
    file.write("operands=\"$2\"\n");
    file.write("eval \"set -- $operands\"\n");
    file.write(body.toUtf8());
    file.write("\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A packer that copies `image` to Pages.bin in the temporary folder it is given.
inline QString copyingPackerBody(const QString &image, int exitCode = 0) {
    return QStringLiteral("cp %1 \"$2/Pages.bin\"\nexit %2").arg(shellQuoted(image)).arg(exitCode);
}

#define SKIP_WITHOUT_SHELL_PACKER() (void)0
#endif

// The system's starter, counting the programs it was asked to start.
class CountingStarter final : public ProcessStarter {
  public:
    int calls = 0;
    QString lastProgram;
    QStringList lastArguments;

    ProcessOutcome startAndWait(const QString &program, const QStringList &arguments) override {
        ++calls;
        lastProgram = program;
        lastArguments = arguments;
        return systemProcessStarter().startAndWait(program, arguments);
    }
};

} // namespace talvorn::test
