#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace talvorn {

// 8-bit text as the module and the data files hold it: Windows-1252. A character the
// code page cannot represent becomes '?'.
QByteArray toAnsi(const QString &text);
QString fromAnsi(const std::uint8_t *bytes, std::size_t count);

// Text that ends at its first zero byte or after maxCount bytes, whichever comes first.
QString fromAnsiZ(const std::uint8_t *bytes, std::size_t maxCount);

} // namespace talvorn
