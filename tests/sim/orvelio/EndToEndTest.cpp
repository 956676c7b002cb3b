// The SDK measures lines of the simulated instrument from search to close.
#include "SimulatedInstrument.h"

#include <gtest/gtest.h>

namespace {

using orvelsimtest::Rm40Driver;
using orvelsimtest::SimControls;

// A scenario loaded into the stand-in and a driver of the SDK.
struct Session {
    explicit Session(const std::string& scenario) { sim.Load(scenario); }
    // The SDK initialised and the first instrument connected.
    void Connect()
    {
        // A failed ASSERT leaves only Connect, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop their own test too.
        ASSERT_EQ(driver.Initialize(), 0);
        ASSERT_EQ(driver.OpenFirst(), 0);
    }

    // Declared ahead of the driver and so destroyed after it: the controls are still there while
    // the driver goes.
    SimControls sim;
    Rm40Driver driver;
};

TEST(EndToEnd, MeasuresTheLinesOfASheet)
{
    Session session("sheet pages=1 lines=2 patches=3; noise 0.1; calibrate 0");
    ASSERT_NO_FATAL_FAILURE(session.Connect());
    auto& sim = session.sim;
    auto& driver = session.driver;
    // Starts at 1, so the 0 expected below proves that Calibrate wrote it.
    std::uint64_t flags = 1;
    ASSERT_EQ(driver.Calibrate(flags), 0);
    EXPECT_EQ(flags, 0u);
    // The calibration ended at once: its event came ahead of the reply.
    EXPECT_GE(sim.State("ahead"), 1);

    // Each line takes three steps in this order: arm it with its number of patches, measure, then
    // tell the instrument whether the line was accepted.
    for (int line = 1; line <= 2; ++line) {
        ASSERT_EQ(driver.ArmLine(line, 3), 0);
        std::vector<ORVEL::ColorMeasurementResult> records;
        ASSERT_EQ(driver.MeasureLine(records), 0) << line;
        ASSERT_EQ(records.size(), 3u);
        for (const auto& record : records) {
            EXPECT_EQ(record.word0, 1u);
            EXPECT_EQ(record.firstWavelength, 400);
            EXPECT_EQ(record.wordE, static_cast<std::uint32_t>(line)); // the line the mode named
            for (double value : record.spectrum) {
                EXPECT_GT(value, 0.0);
                EXPECT_LT(value, 101.0);
            }
        }
        // Two patches of a line are told apart.
        EXPECT_NE(records[0].spectrum[10], records[1].spectrum[10]);
        ASSERT_EQ(driver.Notify(true), 0);
    }
    EXPECT_TRUE(sim.WaitOperator(10000));
    EXPECT_EQ(sim.State("lines"), 2);
    EXPECT_EQ(driver.Close(), 0);
    EXPECT_EQ(sim.State("connected"), 0);
    EXPECT_EQ(driver.Finalize(), 0);
}

TEST(EndToEnd, ARefusedLineIsMeasuredAgain)
{
    // One trigger for each of the two measurements of the same line.
    Session session("sheet pages=1 lines=1 patches=2; trigger; trigger");
    ASSERT_NO_FATAL_FAILURE(session.Connect());
    auto& sim = session.sim;
    auto& driver = session.driver;
    std::vector<ORVEL::ColorMeasurementResult> records;
    ASSERT_EQ(driver.ArmLine(1, 2), 0);
    ASSERT_EQ(driver.MeasureLine(records), 0);
    // Refuses the line, which is why it has to be armed again before the next measurement.
    ASSERT_EQ(driver.Notify(false), 0);
    ASSERT_EQ(driver.ArmLine(1, 2), 0);
    ASSERT_EQ(driver.MeasureLine(records), 0);
    ASSERT_EQ(driver.Notify(true), 0);
    EXPECT_TRUE(sim.WaitOperator(10000));
    // Only the accepted pass counts as a line; the refused one is counted apart.
    EXPECT_EQ(sim.State("refused"), 1);
    EXPECT_EQ(sim.State("lines"), 1);
}

TEST(EndToEnd, InjectedFaults)
{
    {
        Session session("flags 47 5; calibrate 5");
        ASSERT_NO_FATAL_FAILURE(session.Connect());
        auto& driver = session.driver;
        std::uint64_t flags = 0;
        ASSERT_EQ(driver.Calibrate(flags), 0);
        // Each number in the scenario is a bit position. Bit 47 does not fit an int, so the shift
        // needs a 64-bit one.
        EXPECT_EQ(flags, (1ull << 47) | (1ull << 5));
    }
    {
        Session session("answer connect NG");
        auto& driver = session.driver;
        ASSERT_EQ(driver.Initialize(), 0);
        EXPECT_EQ(driver.OpenFirst(), 7);
        EXPECT_EQ(driver.device, nullptr);
    }
    {
        Session session("fail IOInit 9");
        auto& driver = session.driver;
        // An error of the library comes back with 100000 added: 9 becomes 100009.
        EXPECT_EQ(driver.Initialize(), 100009);
    }
    {
        // The trailing 1 limits the fault to one write: the first open fails with 100000 + 4 and
        // the second succeeds.
        Session session("fail IOWrite 4 1; nodata");
        auto& driver = session.driver;
        ASSERT_EQ(driver.Initialize(), 0);
        EXPECT_EQ(driver.OpenFirst(), 100004);
        ASSERT_EQ(driver.OpenFirst(), 0);
        ASSERT_EQ(driver.ArmLine(1, 3), 0);
        std::vector<ORVEL::ColorMeasurementResult> records;
        ASSERT_EQ(driver.MeasureLine(records), 0);
        // With nodata the records still arrive in full number, but their word0 is 0 where a
        // measured patch has 1.
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].word0, 0u);
    }
    {
        Session session("device connection=1; nodevices");
        auto& driver = session.driver;
        ASSERT_EQ(driver.Initialize(), 0);
        EXPECT_EQ(driver.OpenFirst(), 107);
    }
}

TEST(EndToEnd, TheOperatorRemovesTheInstrument)
{
    Session session("unplug");
    ASSERT_NO_FATAL_FAILURE(session.Connect());
    auto& driver = session.driver;
    // Waiting for this event makes sure the removal has happened before the calls below are tried.
    ASSERT_TRUE(driver.WaitForEvent(0xA0, 10000));
    ORVEL::DeviceStatus status{};
    EXPECT_EQ(ORVEL::GetStatus(driver.controller, driver.device, &status), 100012);
    EXPECT_EQ(driver.Close(), 100012); // the device is gone all the same
}

TEST(EndToEnd, AnEventThatNeverComes)
{
    Session session("noevent C3 1; calibrate 5");
    ASSERT_NO_FATAL_FAILURE(session.Connect());
    auto& sim = session.sim;
    auto& driver = session.driver;
    // Calls the SDK directly, because the wait for the event is what is tested here.
    ASSERT_EQ(ORVEL::ExecuteCalibration(driver.controller, driver.device), 0);
    // This wait is expected to run out, so it is kept short.
    EXPECT_FALSE(driver.WaitForEvent(0xC3, 300));
    EXPECT_EQ(sim.State("calibrations"), 1); // finished, but silently
    // Only the first C3 event was suppressed, so a second calibration reports its end.
    ASSERT_EQ(ORVEL::ExecuteCalibration(driver.controller, driver.device), 0);
    EXPECT_TRUE(driver.WaitForEvent(0xC3, 10000));
}

TEST(EndToEnd, AFaultyScenarioLeavesNoInstrument)
{
    SimControls sim;
    // Each text breaks one rule, such as an unknown word, a negative time, an incomplete event
    // code or bit 64, where 64 flags end at bit 63.
    for (const char* faulty :
         {"bogus", "device unit=XYZ", "fail IONothing 3", "answer connect OKAY", "react -5",
          "sheet patches=19", "flags 64", "noevent C"}) {
        EXPECT_EQ(sim.TryLoad(faulty), 1) << faulty;
    }
    Rm40Driver driver;
    ASSERT_EQ(driver.Initialize(), 0);
    EXPECT_EQ(driver.OpenFirst(), 107); // nothing reported
}

TEST(EndToEnd, AReplyThatNeverComesTimesOut)
{
    Session session("silent 1");
    auto& driver = session.driver;
    ASSERT_EQ(driver.Initialize(), 0);
    // Nothing arrives before the read's time-out: the zeros the read left
    // are no reply (100000 + 100, the reply stayed short).
    EXPECT_EQ(driver.OpenFirst(), 100100);
    EXPECT_EQ(driver.device, nullptr);
    // The instrument is there all the same: the next try connects.
    EXPECT_EQ(driver.OpenFirst(), 0);
}

} // namespace
