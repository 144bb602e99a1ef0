// Writes talvorn-cli's manual page and its bash and zsh completions from the command and
// option tables, at build time, so none of them is a copy that can fall behind:
//   talvorn_cli_docs PAGE.1.in OUTPUT_FOLDER
#include "base/AtomicFileWrite.h"
#include "cli/ManualPage.h"
#include "cli/ShellCompletion.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool write(const QString &path, const QString &text) {
    const talvorn::FileWriteResult written = talvorn::WriteFileAtomically(path, text.toUtf8());
    if (!written.ok)
        std::fprintf(stderr, "talvorn_cli_docs: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(written.reason));
    return written.ok;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: talvorn_cli_docs PAGE.1.in OUTPUT_FOLDER\n");
        return 2;
    }
    QFile templateFile(QString::fromLocal8Bit(argv[1]));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "talvorn_cli_docs: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString page = talvorn::cli::ManualPage(QString::fromUtf8(templateFile.readAll()));
    if (page.isEmpty()) {
        std::fprintf(stderr, "talvorn_cli_docs: %s lacks @SYNOPSIS@, @COMMANDS@ or @OPTIONS@\n",
                     argv[1]);
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    const bool written =
        write(folder.filePath(QStringLiteral("talvorn-cli.1")), page) &&
        write(folder.filePath(QStringLiteral("talvorn-cli")), talvorn::cli::BashCompletion()) &&
        write(folder.filePath(QStringLiteral("_talvorn-cli")), talvorn::cli::ZshCompletion());
    return written ? 0 : 1;
}
