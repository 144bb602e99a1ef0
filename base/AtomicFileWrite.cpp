#include "base/AtomicFileWrite.h"

#include "base/RegularFile.h"

#include <QFile>
#include <QSaveFile>

namespace talvorn {
namespace {

// The stage that failed, then the platform's own words when it has any (a failed rename
// often leaves only the generic "Unknown error").
QString failure(const QString &stage, const QSaveFile &file) {
    const QString detail = file.errorString();
    if (detail.isEmpty() || detail == QFile().errorString())
        return stage + QLatin1Char('.');
    return stage + QStringLiteral(": ") + detail;
}

} // namespace

FileWriteResult WriteFileAtomically(const QString &path, QByteArrayView data) {
    // The rename below would put a plain file in place of a device node or a pipe (and
    // QSaveFile follows a link to it), destroying it.
    if (!MayReplaceWithRegularFile(path))
        return {false, QStringLiteral("Only a plain file can be replaced; this name is a "
                                      "folder, a device, a pipe or a socket.")};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, failure(QStringLiteral("The file could not be created"), file)};
    if (file.write(data.data(), data.size()) != data.size()) {
        const QString reason = failure(QStringLiteral("The file could not be written"), file);
        file.cancelWriting();
        return {false, reason};
    }
    if (!file.commit())
        return {false, failure(QStringLiteral("The file could not be written in place; any "
                                              "earlier file of that name is unchanged"),
                               file)};
    return {true, {}};
}

} // namespace talvorn
