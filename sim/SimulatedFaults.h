#pragma once

#include <QString>
#include <QStringList>

namespace talvorn {

class SimulatedModule;

// Failures a user can rehearse on the simulated module, so that a script's or a user's
// handling of them can be tried with no hardware. Set by --simulate-fault (both programs)
// and by "faults" in a state file.
struct SimulatedFaults {
    bool programMode = false;    // listed in program mode (revision 0001)
    bool noClock = false;        // answers the clock with its no-clock reply
    int silentAfter = 0;         // answers no report after this one (counted from 1); 0: all
    bool keepsDifferent = false; // keeps another IP address than the one it is sent
    bool inUse = false;          // held by another program

    bool any() const { return *this != SimulatedFaults{}; }
    // Each fault that either holds.
    SimulatedFaults operator|(const SimulatedFaults &other) const;
    friend bool operator==(const SimulatedFaults &, const SimulatedFaults &) = default;
};

// The option's words, for --help and the completions: "program-mode", "no-clock",
// "silent-after=N", "keeps-different", "in-use".
QStringList SimulatedFaultWords();

// Adds the fault one option value names to `faults`; the reason when it names none.
QString ParseSimulatedFault(const QString &text, SimulatedFaults &faults);

// The largest report number silent-after takes: more than any conversation sends.
inline constexpr int kMaxSilentAfter = 1'000'000;

// Switches the module's faults to these.
void ApplySimulatedFaults(const SimulatedFaults &faults, SimulatedModule &module);

} // namespace talvorn
