#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace talvorn {

// Windows starts a window program without a console, so its --help and --version text
// would go nowhere and Qt shows it in a box to click away. This attaches the program to
// the console of whoever started it (cmd.exe, PowerShell) and points the standard streams
// there, unless they were redirected to a file or pipe already. Whether printed text now
// reaches someone; false only where a box is the one way to say it (started from Explorer).
// Elsewhere the terminal is already there: true.
bool ConnectToStartingConsole();

// The window's font, chosen by name: left to the platform's default, a fresh Wine prefix
// gives the log box, message boxes and the folder picker a serif face. A sans-serif face
// the system has, at the size of the system's dialogs. Nothing elsewhere.
void ChooseWindowFont();

// The face ChooseWindowFont takes from the families the system has: Windows's own dialog
// faces first, then the sans-serif faces Wine finds on its host, then any proportional
// sans-serif family. Empty when there is none.
QString WindowFontFace(const QStringList &installed,
                       const std::function<bool(const QString &)> &fixedPitch);

} // namespace talvorn
