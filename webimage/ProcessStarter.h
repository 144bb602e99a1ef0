#pragma once

#include <QString>
#include <QStringList>

namespace talvorn {

// Runs a child program and waits for it. The platform's way of starting a program lives
// behind this seam, so tests can put their own in its place.
class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;

    // Starts `program` with `arguments` (arguments[0] is the name the program sees as its
    // own) and waits until it has ended. Returns 0 when it ran, whatever its exit status,
    // otherwise the errno value that says why it could not be started.
    virtual int startAndWait(const QString &program, const QStringList &arguments) = 0;
};

// The running system's starter (posix_spawn on POSIX systems).
ProcessStarter &systemProcessStarter();

} // namespace talvorn
