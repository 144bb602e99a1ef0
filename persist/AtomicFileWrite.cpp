#include "persist/AtomicFileWrite.h"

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
