#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace talvorn {

// The first key that one object of the JSON text names twice, decoded; none when every
// object's keys are distinct. Qt's reader keeps the last of two such members without a
// word, so a file that says two things of one field (a configuration, a simulated module's
// state) is refused before it is read.
// `text` must already have passed QJsonDocument::fromJson.
std::optional<QString> FirstDuplicateKey(const QByteArray &text);

} // namespace talvorn
