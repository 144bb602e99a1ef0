/*
 * Retries a file write over the remaining tail until every byte lands.
 */
#include "base/CheckedWrite.h"

namespace talvorn {

QString WriteAll(QFile &file, QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        // A write that takes nothing counts as a failure too, so the loop cannot spin.
        if (written <= 0)
            return file.errorString();
        done += written;
    }
    return {};
}

} // namespace talvorn
