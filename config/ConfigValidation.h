#pragma once

#include "config/ConfigFields.h"

#include <QStringList>

namespace talvorn {

// The checks made before a write, in their fixed order: one line per failed rule, empty
// when the window may be written. Each address octet must be an integer from 0 to 255; a
// group reports once, at its first bad text. The names are required only when a password
// box is checked, and a text of blanks counts as given. Last, each text must reach the
// module whole with its terminator (bytes after conversion to 8-bit text).
QStringList ValidateForm(const ConfigFields &fields);

} // namespace talvorn
