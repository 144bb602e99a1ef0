#include "modules/ModuleListing.h"
#include "sim/SimulatedBus.h"

#include <gtest/gtest.h>

#include <thread>

using namespace talvorn;

// The revision column comes from the hardware ID's "rev_" and four hex digits. Each listing
// runs on a thread of its own that then ends, as the window's watch lists: a listing that
// left thread-local state behind crashed the Windows build at that thread's end.
TEST(ModuleListing, ReadsTheRevisionOnAWorkerThreadThatEnds) {
    struct Case {
        const char *hardwareId;
        const char *revision; // RevisionText
        ModuleEntry::Mode mode;
    };
    const Case cases[] = {
        {"HID\\VID_04D8&PID_FD37&REV_0003", "0003", ModuleEntry::Mode::Running},
        {"hid\\vid_04d8&pid_fd37&rev_0001", "0001", ModuleEntry::Mode::ProgramMode},
        {"HID\\VID_04D8&PID_FD37&REV_00aB&MI_00", "00AB", ModuleEntry::Mode::Other},
        {"HID\\VID_04D8&PID_FD37", "?", ModuleEntry::Mode::Other},
        {"HID\\VID_04D8&PID_FD37&REV_12", "?", ModuleEntry::Mode::Other},
        {"HID\\VID_04D8&PID_FD37&REV_00G1", "?", ModuleEntry::Mode::Other},
        // A "rev_" without four digits does not hide a later one that has them.
        {"HID\\VID_04D8&PID_FD37&REV_X&REV_0102", "0102", ModuleEntry::Mode::Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hardwareId);
        SimulatedBus bus;
        bus.addDevice({{c.hardwareId}, "sim:a", nullptr, {}, nullptr});
        std::vector<ModuleEntry> modules;
        std::thread([&] { modules = ListModules(bus); }).join();
        ASSERT_EQ(modules.size(), 1u);
        EXPECT_EQ(RevisionText(modules[0]), QString::fromLatin1(c.revision));
        EXPECT_EQ(modules[0].mode, c.mode);
    }
}
