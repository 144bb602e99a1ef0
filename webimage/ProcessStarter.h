#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace talvorn {

// How a started program ended, as far as the image build reports it.
struct ProcessOutcome {
    // Only the start of the program's error output is kept: a reason fits in a few lines.
    static constexpr qsizetype kErrorOutputLimit = 4096;

    int startError = 0;         // the errno value when the program could not be started
    bool endedBySignal = false; // then exitStatus holds the signal number
    int exitStatus = 0;
    QByteArray errorOutput; // the first kErrorOutputLimit bytes of its standard error

    bool started() const { return startError == 0; }
    // Ran, but ended with a non-zero status or by a signal.
    bool failed() const { return started() && (endedBySignal || exitStatus != 0); }
};

// Runs a child program and waits for it. The platform's way of starting a program lives
// behind this seam, so tests can put their own in its place.
class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;

    // Starts `program` with `arguments` (arguments[0] is the name the program sees as its
    // own), collects the start of its standard error and waits until it has ended.
    virtual ProcessOutcome startAndWait(const QString &program, const QStringList &arguments) = 0;
};

// The running system's starter (posix_spawn on POSIX systems).
ProcessStarter &systemProcessStarter();

} // namespace talvorn
