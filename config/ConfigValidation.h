#pragma once

#include "config/ConfigFields.h"

#include <QStringList>

namespace talvorn {

// The checks made before a write, in their fixed order: one line per failed rule, empty
// when the window may be written. Addresses are only checked for being integers (no
// range); a group reports once, at its first bad text. The names are required only when
// a password box is checked, and a text of blanks counts as given.
QStringList ValidateForm(const ConfigFields &fields);

} // namespace talvorn
