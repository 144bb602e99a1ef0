#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace talvorn {

// Writes all of `bytes` to `file`, opened with QIODevice::Unbuffered so that each write
// reaches the system: a write that takes only part of them is followed by one for the
// rest, which then fails with the system's reason ("No space left on device"; a buffered
// QFile that fails at its flush often says only "Unknown error"). Empty when every byte
// went out, else the reason. For files that grow a line at a time (a trace, a report).
QString WriteAll(QFile &file, QByteArrayView bytes);

} // namespace talvorn
