#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace talvorn::cli {

// The program's standard streams, the same on every system: bytes through "-" pass
// unchanged (Windows opens the streams in text mode, where 0A becomes 0D 0A and 1A ends
// the input), and text reaches a program as UTF-8 whatever the console's code page.
void UseBinaryStandardStreams();

// A standard stream the program was started without (closed) is given a descriptor that
// takes no writes, before anything else is opened: otherwise the first file the program
// opens would become its standard output, and the output would land in it. A write to such
// a stream then fails and is reported like any other.
void GuardClosedStandardStreams();

// Whether the stream is an interactive terminal (a console window on Windows), where a
// progress bar is drawn.
bool IsTerminal(std::FILE *stream);

// Writes text meant for a person or a program: UTF-8 bytes to a file or pipe (with CR LF
// line ends on Windows, as its text files have them); on a Windows console, the console's
// own Unicode output, so every character shows as it is. Empty when every byte went out
// (the stream flushed), else the system's reason.
QString WriteText(std::FILE *stream, const QString &text);

// Writes the bytes as they are and flushes; empty when they all went out, else the reason.
QString WriteBytes(std::FILE *stream, const QByteArray &bytes);

// The command line's words after the program's name.
QStringList ProgramArguments();

} // namespace talvorn::cli
