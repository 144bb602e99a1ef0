// The simulated module's state file (talvorn-cli --simulate-state). A state that is
// accepted keeps its image within the limit and writes back to a file that reads again to
// the same memory and faults; a refused one leaves nothing behind.

#include "sim/SimulatedModuleState.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace talvorn;
using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const SimulatedModuleStateRead read = DecodeSimulatedModuleState(text);
    if (!read.ok()) {
        check(read.memory == SimulatedModule::Memory{});
        return 0;
    }
    check(qsizetype(read.memory.image.size()) <= kMaxRememberedImage);
    const QByteArray written = EncodeSimulatedModuleState(read.memory, read.faults);
    check(written.size() <= kMaxStateFileSize);
    const SimulatedModuleStateRead again = DecodeSimulatedModuleState(written);
    check(again.ok());
    check(again.memory == read.memory);
    check(again.faults == read.faults);
    return 0;
}
