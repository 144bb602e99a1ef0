/*
 * Decides, for each device path and each report, which byte positions the trace must hide.
 * outgoing records the password bytes that a block 1 second-part write puts in the report, and
 * keeps hiding each one while later reports still hold the same value there. It also notes whether
 * the report asked for that part, so that incoming hides the read's password range in the next
 * reply only.
 */
#include "config/PasswordTraceRedaction.h"

#include "config/ConfigBlockLayout.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"

namespace talvorn {
namespace {

using namespace ConfigBlockLayout;

constexpr std::uint8_t kPasswordBlock = 1;
// The password's first position in the transmit report: the write's data offset plus the field's
// offset in the record.
constexpr std::size_t kWritten = kWriteData + kHTTPPassword; // first report byte, written
constexpr std::size_t kRead = kReadData + kHTTPPassword;     // first reply byte, read

// Both password ranges fit inside one report, so indexing written, stale and hidden by these
// positions stays within kReportSize.
static_assert(kWritten + kHTTPPasswordSent <= kReportSize);
static_assert(kRead + kHTTPPasswordRead <= kReportSize);

// Byte 1 holds the letter and byte 2 the block number, so a report shorter than three bytes never
// matches.
bool isBlockOneSecondPart(std::span<const std::uint8_t> report, std::uint8_t letter) {
    return report.size() > 2 && report[1] == letter && report[2] == kPasswordBlock;
}

} // namespace

TraceRedaction::Hidden PasswordTraceRedaction::outgoing(const std::string &path,
                                                        std::span<const std::uint8_t> report) {
    Device &device = devices_[path];
    Hidden hidden;
    if (isBlockOneSecondPart(report, kBlockSecondPart)) {
        // A new password write replaces what was tracked before; clearing stale first drops the
        // positions of an older write.
        device.stale.reset();
        for (std::size_t i = kWritten; i < kWritten + kHTTPPasswordSent; ++i) {
            device.written[i] = report[i];
            device.stale.set(i);
        }
        hidden = device.stale;
    } else {
        // A byte stays hidden until a report holds something else there.
        for (std::size_t i = 0; i < report.size(); ++i) {
            // For example, a write puts 'x' at some position and the next report still holds 'x'
            // there, so it is hidden. A later 'y' there clears the bit, and that position is shown
            // from then on, even if 'x' comes back.
            if (!device.stale[i])
                continue;
            if (report[i] == device.written[i])
                hidden.set(i);
            else
                device.stale.reset(i);
        }
    }
    // Set again on every outgoing report, so any other request clears it before its reply arrives.
    device.replyCarriesPassword = isBlockOneSecondPart(report, kReadSecondPart);
    return hidden;
}

TraceRedaction::Hidden PasswordTraceRedaction::incoming(const std::string &path,
                                                        std::span<const std::uint8_t> report) {
    Device &device = devices_[path];
    Hidden hidden;
    if (device.replyCarriesPassword) {
        // All the bytes the read takes into the password field.
        for (std::size_t i = kRead; i < kRead + kHTTPPasswordRead && i < report.size(); ++i)
            hidden.set(i);
        // Hidden for this one reply only; later replies are shown.
        device.replyCarriesPassword = false;
    }
    return hidden;
}

} // namespace talvorn
