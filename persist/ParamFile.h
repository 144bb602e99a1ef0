#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>

namespace talvorn {

// The parameter file keeps the web source folder between runs:
// <profile>/AppData/Local/TALVORN/QuorvexParam.sta, one line per entry, each ended by
// CR LF, 8-bit text in the system's code page (UTF-8 on Linux, the ANSI code page on
// Windows) without a byte-order mark. Where that code page cannot hold a line, the file is
// UTF-8 behind a byte-order mark instead, so a folder name in any script comes back as it was.
namespace ParamFileLayout {
inline constexpr std::array<const char *, 3> kFolders = {"AppData", "Local", "TALVORN"};
inline constexpr char kFileName[] = "QuorvexParam.sta";
// Only the first line is used; a longer file is read no further than this.
inline constexpr qsizetype kReadLimit = 64 * 1024;
} // namespace ParamFileLayout

// Empty when the profile folder is unknown.
QString ParamFilePath(const QString &profileFolder);

// Lines end at CR LF, at a lone CR or at a lone LF; text after the last break is a line
// of its own, so an empty file has no lines. A file behind a UTF-8 byte-order mark is read
// as UTF-8. Otherwise a line that is valid text in the system's code page is read as such;
// any other is read as Windows-1252, which earlier versions wrote.
QStringList SplitParamLines(QByteArrayView bytes);
QByteArray JoinParamLines(const QStringList &lines);

// The file's lines; none when it is missing, unreadable or the profile folder unknown.
// Creates nothing.
QStringList ReadParamFile(const QString &profileFolder);

// Creates each missing folder of the path one level at a time (never the profile folder
// itself) and replaces the file atomically. False when anything failed; callers at close
// ignore it, as a lost source folder is not worth a message.
bool WriteParamFile(const QString &profileFolder, const QStringList &lines);

} // namespace talvorn
