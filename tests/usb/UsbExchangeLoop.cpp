// The download's 4097 exchanges (start, begin image, 4094 data reports, end image) as a
// plain loop through hidapi on one handle: the floor the window's download is measured
// against. Prints the time in milliseconds; exits 1 when an exchange fails.
// With --save-image FILE it only writes the image it sends, for other programs to send.

#include "UsbTestImage.h"

#include <hidapi.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned short kVendorId = 0x04D8;
constexpr unsigned short kProductId = 0xFD37;
constexpr std::size_t kReportSize = 65;
constexpr std::size_t kChunkOffset = 3;
constexpr std::size_t kChunkSize = 32;
constexpr int kReplyTimeoutMs = 5000;

using Report = std::array<unsigned char, kReportSize>;

// One report out, one back, in the reply the letter sent.
bool exchange(hid_device *device, const Report &report) {
    if (hid_write(device, report.data(), report.size()) != int(report.size())) {
        std::fprintf(stderr, "usb_exchange_loop: write failed\n");
        return false;
    }
    std::array<unsigned char, kReportSize - 1> reply{};
    const int count = hid_read_timeout(device, reply.data(), reply.size(), kReplyTimeoutMs);
    if (count != int(reply.size()) || reply[0] != report[1]) {
        std::fprintf(stderr, "usb_exchange_loop: no fitting reply to %c (%d bytes)\n", report[1],
                     count);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    const std::vector<std::uint8_t> image = talvorn::test::usbTestImage();
    if (argc == 3 && std::strcmp(argv[1], "--save-image") == 0) {
        std::FILE *file = std::fopen(argv[2], "wb");
        const bool written =
            file && std::fwrite(image.data(), 1, image.size(), file) == image.size();
        return (file && std::fclose(file) == 0 && written) ? 0 : 1;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: usb_exchange_loop [--save-image FILE]\n");
        return 1;
    }
    if (hid_init() != 0)
        return 1;
    hid_device_info *found = hid_enumerate(kVendorId, kProductId);
    hid_device *device = found ? hid_open_path(found->path) : nullptr;
    hid_free_enumeration(found);
    if (!device) {
        std::fprintf(stderr, "usb_exchange_loop: no module to open\n");
        return 1;
    }

    Report report{};
    int exchanges = 0;
    bool ok = true;
    const auto send = [&](unsigned char letter, unsigned char sub) {
        report[1] = letter;
        report[2] = sub;
        ok = ok && exchange(device, report);
        ++exchanges;
    };
    const auto start = std::chrono::steady_clock::now();
    send('S', report[2]);
    send('w', 'f');
    for (std::size_t at = 0; ok && at < image.size(); at += kChunkSize) {
        const std::size_t count = std::min(kChunkSize, image.size() - at);
        std::memcpy(report.data() + kChunkOffset, image.data() + at, count);
        send('w', 'd');
    }
    send('w', 'e');
    const auto elapsed = std::chrono::steady_clock::now() - start;
    hid_close(device);
    hid_exit();
    if (!ok)
        return 1;
    std::printf("%d exchanges in %lld ms\n", exchanges,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    return 0;
}
