#pragma once

#include "protocol/Frontend.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <vector>

namespace talvorn {

// The largest image the module accepts, inclusive.
inline constexpr std::int32_t kMaxImageSize = 131000;

// The page image as loaded from the packer's file, sent to the module unchanged.
struct WebImage {
    std::vector<std::uint8_t> bytes;

    std::int32_t size() const { return static_cast<std::int32_t>(bytes.size()); }
};

// Reads the image file whole. On success `image` is replaced; on failure an error box has
// been shown and `image` is left as it was. An empty file, a file over the module's limit
// and a file that reads short are refused, so a download never runs on them.
bool LoadWebImage(const QString &fileName, WebImage &image, Frontend &frontend);

// The same from an open device, positioned at its start.
bool ReadWebImage(QIODevice &file, WebImage &image, Frontend &frontend);

} // namespace talvorn
