// The data-file loader against arbitrary bytes. Input byte 0 picks how the file is
// built from the rest, so the runs reach past the tag check often: bit 0 writes a good
// tag and its zero, bit 1 a version from 0 to 3. Any read outside the file is caught by
// AddressSanitizer (the file is a heap block of exactly its size); a broken rule traps.

#include "persist/SettingsFileCodec.h"
#include "tests/fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace talvorn;
using fuzz::check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> file(data + 1, data + size);
    if ((mode & 1) && file.size() >= 23)
        std::memcpy(&file[4], "TALVORN Web Server", 19);
    if ((mode & 2) && file.size() >= 4) {
        file[0] = static_cast<std::uint8_t>((mode >> 2) & 3);
        file[1] = file[2] = file[3] = 0;
    }
    file.shrink_to_fit();

    SettingsRecordBytes before;
    for (std::size_t i = 0; i < before.size(); ++i)
        before[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    SettingsRecordBytes record = before;
    const SettingsFileCheck result = DecodeSettingsFile(file, record);

    const bool tagOk =
        file.size() >= 23 && std::memcmp(&file[4], "TALVORN Web Server", 18) == 0 && file[22] == 0;
    std::int32_t version = 0;
    if (tagOk)
        version =
            static_cast<std::int32_t>(std::uint32_t(file[0]) | std::uint32_t(file[1]) << 8 |
                                      std::uint32_t(file[2]) << 16 | std::uint32_t(file[3]) << 24);
    if (!tagOk || version > 2) {
        check(result != SettingsFileCheck::Accepted);
        check(record == before);
        return 0;
    }
    check(result == SettingsFileCheck::Accepted);
    const std::size_t carried = file.size() > 36 ? std::min<std::size_t>(file.size() - 36, 132) : 0;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (version == 1 && i >= 128)
            check(record[i] == (i == 128 ? 80 : 0));
        else
            check(record[i] == (i < carried ? file[36 + i] : before[i]));
    }

    // What is written loads back unchanged.
    const SettingsFileBytes written = EncodeSettingsFile(record);
    SettingsRecordBytes again{};
    check(DecodeSettingsFile(written, again) == SettingsFileCheck::Accepted);
    check(again == record);
    return 0;
}
