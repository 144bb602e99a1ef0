#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace talvorn::cli {

// The program's standard streams, the same on every system: bytes through "-" pass
// unchanged (Windows opens the streams in text mode, where 0A becomes 0D 0A and 1A ends
// the input), and text reaches a program as UTF-8 whatever the console's code page.
void UseBinaryStandardStreams();

// Whether the stream is an interactive terminal (a console window on Windows), where a
// progress bar is drawn.
bool IsTerminal(std::FILE *stream);

// Writes text meant for a person or a program: UTF-8 bytes to a file or pipe (with CR LF
// line ends on Windows, as its text files have them); on a Windows console, the console's
// own Unicode output, so every character shows as it is.
void WriteText(std::FILE *stream, const QString &text);

// The command line's words after the program's name.
QStringList ProgramArguments();

} // namespace talvorn::cli
