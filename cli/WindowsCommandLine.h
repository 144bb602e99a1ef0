#pragma once

#include <QString>
#include <QStringList>

namespace talvorn::cli {

// Splits a Windows command line into its words by the system's rules (those of
// CommandLineToArgvW), the program's name first, with one exception for a folder: in
// "C:\Web Pages\site\" the backslash before the closing quote would make the quote a
// literal one and swallow the rest of the line into the folder's name; a quoted word that
// starts as a path (C:\, \\ or .\) keeps such a backslash and ends at that quote when the
// quote ends the line or comes before a blank. A path never holds a quote, so nothing a
// user meant is lost.
QStringList SplitWindowsCommandLine(const QString &line);

} // namespace talvorn::cli
