// The JSON configuration that write takes (read --json's output, or a file someone
// edited). Whatever is accepted must write back to JSON that reads again to the same
// fields, and its --set texts must give the same fields too.

#include "base/JsonDuplicateKeys.h"
#include "cli/ConfigFieldNames.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace talvorn;
using fuzz::check;

namespace {

// Starts away from the defaults, so a key that is read wrongly shows.
ConfigFields startingFields() {
    ConfigFields fields;
    fields.ipAddr = {QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("2"),
                     QStringLiteral("3")};
    fields.deviceName = QStringLiteral("before");
    fields.allServerPassword = true;
    fields.httpPort = 8080;
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return 0;
    // The scan for keys named twice walks the same text; a key it names is one the object has.
    if (const std::optional<QString> twice = FirstDuplicateKey(text); twice)
        check(document.object().contains(*twice) || text.count('{') > 1);
    ConfigFields fields = startingFields();
    const ConfigFields before = fields;
    const QString error = cli::ApplyConfigJson(fields, document.object());
    if (!error.isEmpty())
        return 0;
    if (document.object().isEmpty())
        check(fields == before);

    const QByteArray written = cli::OrderedJson(cli::ConfigJsonMembers(fields));
    QJsonParseError parseError;
    const QJsonDocument again = QJsonDocument::fromJson(written, &parseError);
    check(parseError.error == QJsonParseError::NoError && again.isObject());
    ConfigFields reread;
    check(cli::ApplyConfigJson(reread, again.object()).isEmpty());
    check(reread == fields);

    ConfigFields set;
    for (const auto &[name, value] : cli::ConfigFieldTexts(fields))
        check(cli::ApplyFieldSetting(set, name + QLatin1Char('=') + value).isEmpty());
    check(set == fields);
    return 0;
}
