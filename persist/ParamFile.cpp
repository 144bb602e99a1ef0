#include "persist/ParamFile.h"

#include "base/AnsiText.h"
#include "base/RegularFile.h"
#include "base/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace talvorn {

QString ParamFilePath(const QString &profileFolder) {
    if (profileFolder.isEmpty())
        return {};
    QDir dir(profileFolder);
    QString relative;
    for (const char *folder : ParamFileLayout::kFolders)
        relative += QLatin1String(folder) + QLatin1Char('/');
    return dir.filePath(relative + QLatin1String(ParamFileLayout::kFileName));
}

namespace {

// A file that holds a line the system's code page cannot represent (a Cyrillic folder name
// under a Western Windows code page, say) is written in UTF-8 behind this mark instead, so
// the folder comes back as it was rather than as question marks.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

bool codePageHolds(const QString &line) { return QString::fromLocal8Bit(line.toLocal8Bit()) == line; }

QString decodeParamLine(const std::uint8_t *bytes, std::size_t count, bool utf8) {
    const QByteArrayView line(bytes, static_cast<qsizetype>(count));
    // A line's own leading U+FEFF is text, not a mark to drop.
    constexpr auto flags =
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    if (utf8)
        return QStringDecoder(QStringDecoder::Utf8, flags).decode(line);
    QStringDecoder local(QStringDecoder::System, flags);
    const QString text = local.decode(line);
    if (!local.hasError())
        return text;
    return fromAnsi(bytes, count);
}

} // namespace

QStringList SplitParamLines(QByteArrayView bytes) {
    const bool utf8 = bytes.startsWith(QByteArrayView(kUtf8Mark));
    if (utf8)
        bytes = bytes.sliced(3);
    QStringList lines;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != '\r' && data[i] != '\n')
            continue;
        lines << decodeParamLine(data + start, static_cast<std::size_t>(i - start), utf8);
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << decodeParamLine(data + start, static_cast<std::size_t>(size - start), utf8);
    return lines;
}

QByteArray JoinParamLines(const QStringList &lines) {
    // A first line that begins with U+FEFF would read back as the mark: write it behind one.
    const bool local = std::all_of(lines.begin(), lines.end(), codePageHolds) &&
                       (lines.isEmpty() || !lines.first().startsWith(QChar(0xFEFF)));
    QByteArray bytes = local ? QByteArray() : QByteArray(kUtf8Mark);
    for (const QString &line : lines)
        bytes += (local ? line.toLocal8Bit() : line.toUtf8()) + QByteArrayLiteral("\r\n");
    return bytes;
}

QStringList ReadParamFile(const QString &profileFolder) {
    const QString path = ParamFilePath(profileFolder);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!OpenRegularFileForReading(file))
        return {};
    const QByteArray bytes = file.read(ParamFileLayout::kReadLimit);
    if (file.error() != QFileDevice::NoError)
        return {};
    return SplitParamLines(bytes);
}

bool WriteParamFile(const QString &profileFolder, const QStringList &lines) {
    if (profileFolder.isEmpty())
        return false;
    QDir dir(profileFolder);
    for (const char *name : ParamFileLayout::kFolders) {
        const QString folder = QLatin1String(name);
        // One level at a time: a missing profile folder is not created.
        if (!QFileInfo(dir.filePath(folder)).isDir() && !dir.mkdir(folder))
            return false;
        if (!dir.cd(folder))
            return false;
    }
    return WriteFileAtomically(dir.filePath(QLatin1String(ParamFileLayout::kFileName)),
                               JoinParamLines(lines))
        .ok;
}

} // namespace talvorn
