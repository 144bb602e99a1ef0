/*
 * Parses fault words into SimulatedFaults, merges two fault sets and applies a set to a module.
 * Merging ORs the flags and keeps the earlier non-zero silentAfter, so repeating a word, or
 * combining a run's faults with a state file's, never drops a fault. Applying writes every field,
 * so faults not asked for are switched off.
 */
#include "sim/SimulatedFaults.h"

#include "sim/SimulatedModule.h"

#include <algorithm>

namespace talvorn {

SimulatedFaults SimulatedFaults::operator|(const SimulatedFaults &other) const {
    SimulatedFaults both = *this;
    both.programMode |= other.programMode;
    both.noClock |= other.noClock;
    // Zero means no silence: 5 merged with 3 gives 3, and 0 merged with 4 gives 4.
    if (other.silentAfter > 0 && (both.silentAfter == 0 || other.silentAfter < both.silentAfter))
        both.silentAfter = other.silentAfter; // the earlier silence comes first
    both.keepsDifferent |= other.keepsDifferent;
    both.inUse |= other.inUse;
    return both;
}

QStringList SimulatedFaultWords() {
    return {QStringLiteral("program-mode"), QStringLiteral("no-clock"),
            QStringLiteral("silent-after=N"), QStringLiteral("keeps-different"),
            QStringLiteral("in-use")};
}

QString ParseSimulatedFault(const QString &text, SimulatedFaults &faults) {
    if (text == u"program-mode")
        faults.programMode = true;
    else if (text == u"no-clock")
        faults.noClock = true;
    else if (text == u"keeps-different")
        faults.keepsDifferent = true;
    else if (text == u"in-use")
        faults.inUse = true;
    else if (text.startsWith(u"silent-after=")) {
        // sizeof counts the literal's terminating null, hence minus one: the number starts just
        // after '='.
        const QString number = text.mid(qsizetype(sizeof "silent-after=") - 1);
        bool ok = false;
        const int after = number.toInt(&ok);
        // Digits only: toInt() would take "+3" and " 3" too.
        const bool digits = !number.isEmpty() && std::all_of(number.begin(), number.end(),
                                                             [](QChar c) { return c.isDigit(); });
        // An empty number, letters, 0, or anything above kMaxSilentAfter is rejected; toInt also
        // reports failure when the digits overflow an int.
        if (!ok || !digits || after < 1 || after > kMaxSilentAfter)
            return QStringLiteral("'%1' is not a report number from 1 to %2")
                .arg(number)
                .arg(kMaxSilentAfter);
        SimulatedFaults silent;
        silent.silentAfter = after;
        // Merged rather than assigned, so of two silent-after words the smaller number holds.
        faults = faults | silent;
    } else {
        return QStringLiteral("'%1' is not a fault; the faults are %2")
            .arg(text, SimulatedFaultWords().join(QStringLiteral(", ")));
    }
    return {};
}

void ApplySimulatedFaults(const SimulatedFaults &faults, SimulatedModule &module) {
    // Every field is set, false ones included, which turns off any fault the module had before.
    module.setProgramMode(faults.programMode);
    module.setHasClock(!faults.noClock);
    module.stopReplyingAfter(faults.silentAfter);
    module.setKeepsDifferent(faults.keepsDifferent);
    module.setHeldByAnotherProgram(faults.inUse);
}

} // namespace talvorn
