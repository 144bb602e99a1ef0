#pragma once

#include "config/ConfigFields.h"

#include <QStringList>

namespace talvorn {

// The HTTP ports a configuration may carry: the window's spin edit offers these, and a
// value from elsewhere (a command line, a file) is held to the same range.
inline constexpr int kFirstHttpPort = 1;
inline constexpr int kLastHttpPort = 65534;

// The checks made before a write, in their fixed order: one line per failed rule, empty
// when the window may be written. Each address octet must be an integer from 0 to 255; a
// group reports once, at its first bad text. The names are required only when a password
// box is checked, and a text of blanks counts as given. Last, each text must reach the
// module whole with its terminator (bytes after conversion to 8-bit text), and each text
// must hold only characters the module's code page (Windows-1252) can store: one line per
// field naming its first other character, which would otherwise reach the module as '?'.
QStringList ValidateForm(const ConfigFields &fields);

// The first character of text that Windows-1252 cannot represent (a surrogate pair is one
// character, a lone surrogate is one too), or an empty string when there is none.
QString FirstCharacterOutsideCodePage(const QString &text);

// "U+65E5" for a character as FirstCharacterOutsideCodePage gives it.
QString CodePointText(const QString &character);

} // namespace talvorn
