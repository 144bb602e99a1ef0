#include "app/HelpViewer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace talvorn {

namespace {

// Closing the window waits this long, in all, for the viewers to end on request...
constexpr int kTerminateWaitMs = 2000;
// ...and then this long for each one that had to be killed.
constexpr int kKillWaitMs = 1000;

bool isRunning(const QProcess &process) { return process.state() != QProcess::NotRunning; }

} // namespace

ExecutableSearch searchSystemPath() {
    return [](const QString &program) { return QStandardPaths::findExecutable(program); };
}

ExecutableSearch searchFolders(const QStringList &folders) {
    return [folders](const QString &program) {
        // An empty list would mean PATH to findExecutable; here it means nowhere.
        if (folders.isEmpty() && !QDir::isAbsolutePath(program))
            return QString();
        return QStandardPaths::findExecutable(program, folders);
    };
}

QStringList knownChmViewers() {
#ifdef Q_OS_WIN
    return {QStringLiteral("hh")}; // the system's own HTML Help viewer
#else
    return {QStringLiteral("xchm"), QStringLiteral("kchmviewer")};
#endif
}

ChmViewerProgram::ChmViewerProgram(QStringList viewers, ExecutableSearch search)
    : viewers_(std::move(viewers)), search_(std::move(search)) {}

ChmViewerProgram::~ChmViewerProgram() { closeAll(); }

bool ChmViewerProgram::load() {
    program_.clear();
    for (const QString &viewer : viewers_) {
        program_ = search_(viewer);
        if (!program_.isEmpty())
            return true;
    }
    return false;
}

void ChmViewerProgram::display(const QString &helpFile) {
    if (program_.isEmpty())
        return;
    // Viewers the user has closed need not be kept.
    std::erase_if(processes_, [](const auto &process) { return !isRunning(*process); });

    auto process = std::make_unique<QProcess>();
    process->setProgram(program_);
    // The full path: the viewer's current folder is not the program folder.
    process->setArguments({QDir::toNativeSeparators(helpFile)});
    process->setStandardInputFile(QProcess::nullDevice());
    // The viewer's messages go where the utility's own go, not into an unread buffer.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    // A viewer that fails to start ends as a process that is not running; nothing is
    // reported, and the next display or closeAll() drops it.
    processes_.push_back(std::move(process));
}

void ChmViewerProgram::closeAll() {
    for (const auto &process : processes_)
        if (isRunning(*process))
            process->terminate();

    const QDeadlineTimer deadline(kTerminateWaitMs);
    for (const auto &process : processes_) {
        if (!isRunning(*process))
            continue;
        const int remaining = int(std::max<qint64>(0, deadline.remainingTime()));
        if (process->waitForFinished(remaining))
            continue;
        // Still there after the request: a viewer must not keep the utility from closing.
        process->kill();
        process->waitForFinished(kKillWaitMs);
    }
    processes_.clear();
}

} // namespace talvorn
