// The library's threads against Open, Close and Finalize: no callback after
// the call that ends them has returned, no deadlock, no data race.
#include "SimulatedInstrument.h"

#include "orvel/IoLibraryBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using orvelsimtest::SimControls;

// Counts callbacks that arrive too late. The test sets over once the ending call has returned,
// while library threads may be inside OnEvent, hence the atomics.
struct Watch {
    std::atomic<bool> over{false};
    std::atomic<int> late{0};
    std::atomic<int> calls{0};

    static void OnEvent(void* self, std::int32_t)
    {
        auto* watch = static_cast<Watch*>(self);
        ++watch->calls;
        // A callback that started in time but gets here after over was set counts as late too, so
        // the ending call has to wait for those still running.
        if (watch->over)
            ++watch->late;
    }
    static void OnFound(void* self, const char*, const std::uint8_t*, std::uint32_t,
                        _ORVEL_DISCOVERYDEVICEINFO*, std::int32_t)
    {
        OnEvent(self, 0);
    }
};

// EventStorm(2) gives "react 0; event C4; event C4; ".
std::string EventStorm(int count)
{
    std::string plan = "react 0; ";
    for (int i = 0; i < count; ++i)
        plan += "event C4; ";
    return plan;
}

TEST(Concurrency, NoEventAfterCloseReturns)
{
    // Whether threads collide depends on timing, so each round builds everything anew.
    for (int round = 0; round < 5; ++round) {
        SimControls sim;
        sim.Load(EventStorm(200));
        const ORVEL::IoFunctionTable table = ORVEL::ForwardingFunctionTable();
        ORVEL::ControllerHandle controller = nullptr;
        ASSERT_EQ(ORVEL::Initialize(&controller, &table, 0), 0);
        Watch watch;
        ASSERT_EQ(ORVEL::RegisterCallback(controller, &Watch::OnEvent, &watch), 0);
        orvelsimtest::Rm40Driver finder; // only for its search
        finder.controller = controller;
        ASSERT_EQ(finder.OpenFirst(), 0);
        ORVEL::DeviceStatus status{};
        ORVEL::GetStatus(controller, finder.device, &status); // exchanges while events flow
        ORVEL::Close(controller, finder.device);
        // The handles are cleared after Close and Finalize so that the finder keeps none that has
        // ended.
        finder.device = nullptr;
        // Set before Finalize, so an event delivered during that call is counted as late as well.
        watch.over = true;
        ORVEL::Finalize(controller);
        finder.controller = nullptr;
        EXPECT_EQ(watch.late.load(), 0) << round;
    }
}

TEST(Concurrency, NoDiscoveryCallbackAfterStopOrFinalize)
{
    std::string devices;
    for (int i = 0; i < 30; ++i)
        devices += "device; ";
    for (int round = 0; round < 5; ++round) {
        SimControls sim;
        sim.Load(devices + "discover 0; pause 1");
        const ORVEL::IoFunctionTable table = ORVEL::ForwardingFunctionTable();
        ORVEL::ControllerHandle controller = nullptr;
        ASSERT_EQ(ORVEL::Initialize(&controller, &table, 0), 0);
        Watch watch;
        ASSERT_EQ(ORVEL::StartSearchDevice(controller, &Watch::OnFound, &watch), 0);
        // Rounds 0, 2 and 4 stop the search and then watch Finalize too; rounds 1 and 3 leave the
        // ending of the search to Finalize.
        if (round % 2 == 0) {
            ASSERT_EQ(ORVEL::StopSearchDevice(controller), 0);
            watch.over = true;
        }
        ORVEL::Finalize(controller); // ends a search that still runs
        watch.over = true;
        EXPECT_EQ(watch.late.load(), 0) << round;
    }
}

TEST(Concurrency, EventsDuringRegistrationChanges)
{
    SimControls sim;
    sim.Load(EventStorm(300));
    orvelsimtest::Rm40Driver driver;
    ASSERT_EQ(driver.Initialize(), 0);
    ASSERT_EQ(driver.OpenFirst(), 0);
    Watch watch;
    // The callback is swapped in and out while the 300 events flow, so some may fall between
    // looking it up and calling it.
    for (int i = 0; i < 200; ++i) {
        ORVEL::RegisterCallback(driver.controller, &Watch::OnEvent, &watch);
        ORVEL::UnregisterCallback(driver.controller);
    }
    watch.over = true; // unregistered: nothing may reach it any more
    // Gives the rest of the scenario time to play out before the count is read; an earlier look
    // could miss a late event.
    sim.WaitOperator(10000);
    EXPECT_EQ(watch.late.load(), 0);
}

} // namespace
