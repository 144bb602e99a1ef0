#pragma once

#include "config/ConfigFields.h"

#include <QStringList>

#include <vector>

namespace talvorn {

// The HTTP ports a configuration may carry: the window's spin edit offers these, and a
// value from elsewhere (a command line, a file) is held to the same range.
inline constexpr int kFirstHttpPort = 1;
inline constexpr int kLastHttpPort = 65534;

// The fields of the form, for a caller that says which of them a failed rule is about.
enum class FormField {
    IPAddr,
    GateWayAddr,
    SubMaskAddr,
    DeviceName,
    HTTPPassword,
    HTTPUserName,
    EthernetName,
    DHCPEnable,
    AllServerPassword,
    ProtectedServerPassword,
    HTTPPort,
};

// One failed rule: its line, and the fields whose values decide it (a missing name also
// names the password boxes that require it).
struct FormProblem {
    QString line;
    std::vector<FormField> fields;
};

// The checks made before a write, in their fixed order: one line per failed rule, empty
// when the window may be written. Each address octet must be an integer from 0 to 255; a
// group reports once, at its first bad text. The names are required only when a password
// box is checked, and a text of blanks counts as given. Last, each text must reach the
// module whole with its terminator (bytes after conversion to 8-bit text), and each text
// must hold only characters the module's code page (Windows-1252) can store and no control
// character: one line per field naming its first other character, which would otherwise
// reach the module as '?' or break a line wherever the text is shown. Texts are checked in
// the form the record takes them (ModuleTextForm), as they will be stored.
QStringList ValidateForm(const ConfigFields &fields);

// ValidateForm's lines, each with its fields.
std::vector<FormProblem> FormProblems(const ConfigFields &fields);

// ValidateForm's last lines alone: each text holding a control character or one outside the
// code page. A data file keeps its texts in the same code page, so a save checks these.
QStringList ValidateTextCharacters(const ConfigFields &fields);

// The first character of text that Windows-1252 cannot represent (a surrogate pair is one
// character, a lone surrogate is one too), or an empty string when there is none.
QString FirstCharacterOutsideCodePage(const QString &text);

// A character no module text may hold: C0 controls, DEL and the C1 controls U+0080 to
// U+009F (five of which are the bytes Windows-1252 leaves undefined). A line break or a tab
// in a name would split the log, read's output and a trace into lines of its own.
bool IsControlCharacter(QChar character);

// The first character a module text may not hold: a control character or one outside the
// code page; empty when there is none.
QString FirstRefusedCharacter(const QString &text);

// The line for a text field holding `character` (as FirstRefusedCharacter gives it).
QString RefusedCharacterLine(const QString &label, const QString &character);

// Why an octet text is refused: "'256' is not a value from 0 to 255", "'x' is not a whole
// number", "it is empty"; empty for a good one.
QString OctetProblem(const QString &text);

// "U+65E5" for a character as FirstCharacterOutsideCodePage gives it.
QString CodePointText(const QString &character);

} // namespace talvorn
