/*
 * Checks how CompositeBus routes open and lockModule among the buses it joins. Each SimulatedBus
 * is wrapped in a CountingBus that counts listings, opens and locks. After a listing, a path goes
 * to the bus that listed it with no new listing. A path missing from the last listing is looked
 * for on the buses again, wherever it now is.
 */
#include "device/CompositeBus.h"
#include "sim/SimulatedBus.h"

#include <gtest/gtest.h>

using namespace talvorn;

namespace {

// A bus that counts how often it is listed: listing the system's devices is slow.
class CountingBus final : public HidBus {
  public:
    explicit CountingBus(HidBus &inner) : inner_(inner) {}
    // Each call is counted, then passed to the wrapped bus unchanged.
    std::vector<HidInterfaceInfo> enumerate() override {
        ++listings;
        return inner_.enumerate();
    }
    OpenResult open(const std::string &path, OpenMode mode) override {
        ++opens;
        return inner_.open(path, mode);
    }
    ModuleLock::Attempt lockModule(const std::string &path) override {
        ++locks;
        return inner_.lockModule(path);
    }
    int listings = 0;
    int opens = 0;
    int locks = 0;

  private:
    HidBus &inner_;
};

// Members are built in declaration order: the inner buses come before the CountingBus wrappers
// that refer to them, and those before CompositeBus takes their addresses. Each inner bus holds
// one module.
struct TwoBuses {
    SimulatedBus systemInner, simulatedInner;
    CountingBus system{systemInner}, simulated{simulatedInner};
    CompositeBus both{{&system, &simulated}};
    TwoBuses() {
        systemInner.addModule(3, "/dev/hidraw0");
        simulatedInner.addModule(3, "sim:talvorn-0");
    }
    int listings() const { return system.listings + simulated.listings; }
};

} // namespace

// Two opens and one lock on the simulated path, and one open on the system path, each reach the
// right bus while the listing count stays where enumerate left it.
TEST(CompositeBus, OpensAndLocksWhatItListedWithoutListingAgain) {
    TwoBuses f;
    ASSERT_EQ(f.both.enumerate().size(), 2u);
    const int listed = f.listings();

    EXPECT_NE(f.both.open("sim:talvorn-0", OpenMode::Write).handle, nullptr);
    EXPECT_NE(f.both.open("sim:talvorn-0", OpenMode::Read).handle, nullptr);
    EXPECT_FALSE(f.both.lockModule("sim:talvorn-0").inUse);
    EXPECT_NE(f.both.open("/dev/hidraw0", OpenMode::Write).handle, nullptr);

    EXPECT_EQ(f.listings(), listed);
    EXPECT_EQ(f.simulated.opens, 2);
    EXPECT_EQ(f.simulated.locks, 1);
    EXPECT_EQ(f.system.opens, 1);
}

// Clearing the simulated bus and adding the same path to the system bus leaves the last listing
// pointing at the wrong bus. The open still succeeds and is counted on the system bus. With both
// buses empty, the open returns a null handle and "no such device".
TEST(CompositeBus, AsksTheBusesAgainForAPathNotInItsLastListing) {
    TwoBuses f;
    // Never listed: found by asking.
    EXPECT_NE(f.both.open("sim:talvorn-0", OpenMode::Write).handle, nullptr);
    ASSERT_EQ(f.both.enumerate().size(), 2u);
    // Listed, then gone from its bus and plugged into the other: found where it is now.
    f.simulatedInner.clear();
    f.systemInner.addModule(3, "sim:talvorn-0");
    EXPECT_NE(f.both.open("sim:talvorn-0", OpenMode::Read).handle, nullptr);
    EXPECT_EQ(f.system.opens, 1);
    // Nowhere at all.
    f.systemInner.clear();
    const OpenResult none = f.both.open("sim:talvorn-0", OpenMode::Read);
    EXPECT_EQ(none.handle, nullptr);
    EXPECT_EQ(none.error, "no such device");
}
