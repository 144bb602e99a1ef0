#pragma once

// The platform side of WriteFileAtomically: one function per system that runs the stages
// and says which one failed.

#include "base/AtomicFileWrite.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace talvorn::detail {

struct StageFailure {
    FileWriteStage stage = FileWriteStage::Create;
    QString reason; // the system's words
};

// The errno value the tests' hook asks this stage to fail with; 0 none.
int InjectedFault(FileWriteStage stage);

// The system's words for an errno value.
QString ErrnoText(int error);

// Writes `data` to a new file beside `target` and renames it over `target`; removes the
// new file on any failure. With `keep` false, stops after the create and removes the file.
std::optional<StageFailure> ReplaceAtomically(const QString &target, QByteArrayView data,
                                              bool keep = true);

} // namespace talvorn::detail
