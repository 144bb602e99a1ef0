#include "sim/SimulatedModules.h"

namespace talvorn {
namespace {
// The serial number a simulated module starts with (the first one's, 74565).
constexpr std::uint32_t kFirstSerialNumber = 0x00012345;
} // namespace

std::string SimulatedModulePath(int index) {
    return "sim:talvorn-" + std::to_string(index);
}

std::shared_ptr<SimulatedModule> AddFurtherSimulatedModule(SimulatedBus &bus, int index) {
    auto module = bus.addModule(3, SimulatedModulePath(index));
    module->loadFactoryConfiguration();
    const SimulatedModule first;
    module->setSerialNumber(kFirstSerialNumber + static_cast<std::uint32_t>(index));
    SimulatedModule::MacAddress mac = first.macAddress();
    // The low three bytes as one number: counted on without wrapping into the vendor part.
    std::uint32_t low = (std::uint32_t(mac[3]) << 16) | (std::uint32_t(mac[4]) << 8) | mac[5];
    low = (low + static_cast<std::uint32_t>(index)) & 0xFFFFFF;
    mac[3] = std::uint8_t(low >> 16);
    mac[4] = std::uint8_t(low >> 8);
    mac[5] = std::uint8_t(low);
    module->setMacAddress(mac);
    return module;
}

} // namespace talvorn
