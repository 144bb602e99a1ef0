#include "persist/ParamFile.h"

#include "base/AnsiText.h"
#include "base/RegularFile.h"
#include "base/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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

QString decodeParamLine(const std::uint8_t *bytes, std::size_t count) {
    const QByteArrayView line(bytes, static_cast<qsizetype>(count));
    QStringDecoder local(QStringDecoder::System, QStringDecoder::Flag::Stateless);
    const QString text = local.decode(line);
    if (!local.hasError())
        return text;
    return fromAnsi(bytes, count);
}

} // namespace

QStringList SplitParamLines(QByteArrayView bytes) {
    QStringList lines;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] != '\r' && data[i] != '\n')
            continue;
        lines << decodeParamLine(data + start, static_cast<std::size_t>(i - start));
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << decodeParamLine(data + start, static_cast<std::size_t>(size - start));
    return lines;
}

QByteArray JoinParamLines(const QStringList &lines) {
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLocal8Bit() + QByteArrayLiteral("\r\n");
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
