// The RM-40 back-end against the simulated instrument, with a handler that
// records what it is told: the search and its limit, the bounded waits and
// their release on removal, event bytes that arrive inside an exchange, the
// spectra, a trigger at once after arming, closing and the SDK's lifetime.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "Helpers.h"
#include "Rm40Fixture.h"
#include "TestSupport.h"
#include "backends/rm40/BRM40.h"
#include "backends/rm40/BRM40State.h"

using rm40test::Eventually;

namespace {

// Accepts every line; arms each line with three patches, numbered on.
class RecordingHandler : public IRM40EventHandler {
public:
    int OnDisconnectDevice(int code) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        disconnects.push_back(code);
        return code;
    }
    int OnScanLine(int code, SpectrumList& spectra) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        codes.push_back(code);
        lines.push_back(spectra);
        if (code == 0)
            ++accepted;
        if (backend != nullptr && accepted == endAfter)
            backend->EndScan();
        return code;
    }
    void GetLineParameters(int& lineNumber, int& patchCount, LineReferences& colours) override
    {
        if (beforeLineParameters)
            beforeLineParameters();
        std::lock_guard<std::mutex> hold(mutex_);
        lineNumber = accepted + 1;
        patchCount = patches;
        colours = LineReferences{};
    }

    std::vector<int> Codes()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return codes;
    }
    std::vector<int> Disconnects()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return disconnects;
    }
    std::vector<SpectrumList> Lines()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines;
    }

    int patches = 3;
    int endAfter = -1;
    // Runs on the thread that arms a line, before it is described.
    std::function<void()> beforeLineParameters;
    CBRM40* backend = nullptr;

private:
    std::mutex mutex_;
    std::vector<int> codes;
    std::vector<int> disconnects;
    std::vector<SpectrumList> lines;
    int accepted = 0;
};

class BRM40Test : public ::testing::Test {
protected:
    // The back-end comes after the instrument's scenario: it starts the SDK.
    CBRM40& Start(const std::string& scenario)
    {
        instrument.Load(scenario);
        backend = std::make_unique<CBRM40>(&handler);
        handler.backend = backend.get();
        return *backend;
    }
    void TearDown() override
    {
        backend.reset(); // before the clock goes
    }

    rm40test::FastClock clock;
    rm40test::Instrument instrument;
    RecordingHandler handler;
    std::unique_ptr<CBRM40> backend;
};

TEST_F(BRM40Test, SearchFindsAndConnectsTheInstrument)
{
    CBRM40& rm40 = Start("pause 1");
    corvid::test::CapturedOutput output;
    EXPECT_EQ(rm40.OpenDevice(), 0);
    EXPECT_EQ(instrument.State("connected"), 1);
    EXPECT_EQ(rm40.OpenDevice(), 6);
    EXPECT_EQ(output.Lines(), std::vector<std::string>{}); // no Init answer: the SDK started
}

TEST_F(BRM40Test, NoInstrumentWithinTheSearchTime)
{
    CBRM40& rm40 = Start("nodevices");
    const std::uint64_t before = platform::NowMs();
    EXPECT_EQ(rm40.OpenDevice(), 107);
    EXPECT_GE(platform::NowMs() - before, CBRM40::kSearchLimitMs);
    // The search was stopped, or a second could not start.
    EXPECT_EQ(rm40.OpenDevice(), 107);
}

TEST_F(BRM40Test, ASearchTheLibraryRefusedIsStartedAgainByTheNextOpenDevice)
{
    CBRM40& rm40 = Start("fail IOStartDiscovery 9 1;trigger");
    EXPECT_EQ(rm40.OpenDevice(), 99);
    EXPECT_EQ(rm40.OpenDevice(), 0);
}

TEST_F(BRM40Test, InstrumentOfAnotherConnectionTypeIsIgnored)
{
    CBRM40& rm40 = Start("device connection=1");
    EXPECT_EQ(rm40.OpenDevice(), 107);
    EXPECT_EQ(instrument.State("connected"), 0);
}

TEST_F(BRM40Test, CalibrationWaitEndsAtItsLimit)
{
    CBRM40& rm40 = Start("noevent C3 1;pause 1");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    const std::uint64_t before = platform::NowMs();
    EXPECT_EQ(rm40.Calibration(), CBRM40::kCalibrationSilent);
    EXPECT_GE(platform::NowMs() - before, CBRM40::kCalibrationLimitMs);
    // The instrument is still there: the next calibration works.
    EXPECT_EQ(rm40.Calibration(), 0);
}

TEST_F(BRM40Test, RemovalReleasesTheCalibrationWait)
{
    CBRM40& rm40 = Start("noevent C3;unplug");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    const std::uint64_t before = platform::NowMs();
    EXPECT_EQ(rm40.Calibration(), 107);
    EXPECT_LT(platform::NowMs() - before, CBRM40::kCalibrationLimitMs);
    EXPECT_EQ(handler.Disconnects(), std::vector<int>{107});
}

// A disconnection event from an instrument that stays: answered, and the
// next calibration and line talk to the instrument again.
TEST_F(BRM40Test, ARemovalEventIsNotHeldAgainstLaterWork)
{
    CBRM40& rm40 = Start("event A0;trigger");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    ASSERT_TRUE(Eventually([&] { return handler.Disconnects().size() == 1; }));
    EXPECT_EQ(rm40.Calibration(), 0);
    EXPECT_EQ(instrument.State("calibrations"), 1);
    ASSERT_EQ(rm40.StartScan(), 0);
    ASSERT_TRUE(instrument.WaitOperator(20000));
    EXPECT_EQ(handler.Codes(), std::vector<int>{0});
    EXPECT_EQ(instrument.State("lines"), 1);
    EXPECT_EQ(handler.Disconnects(), std::vector<int>{107});
}

TEST_F(BRM40Test, CalibrationFlags)
{
    const std::pair<const char*, int> cases[] = {
        {"flags 47", 101}, {"flags 5", 0}, {"flags 34 5", 101}, {"flags 50 57", 0}, {"", 0}};
    for (const auto& [flags, code] : cases) {
        CBRM40& rm40 = Start(std::string(flags) + ";pause 1");
        ASSERT_EQ(rm40.OpenDevice(), 0) << flags;
        EXPECT_EQ(rm40.Calibration(), code) << flags;
        backend.reset();
    }
}

// With work that takes no time the instrument's event travels ahead of the
// reply and is delivered on the thread that runs the exchange, the one
// holding the back-end's lock.
TEST_F(BRM40Test, EventsInsideTheLockHoldersExchange)
{
    CBRM40& rm40 = Start("calibrate 0;measure 0;noise 0;sheet lines=2 patches=3;all");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    EXPECT_EQ(rm40.Calibration(), 0);
    handler.endAfter = 2;
    ASSERT_EQ(rm40.StartScan(), 0);
    ASSERT_TRUE(instrument.WaitOperator(20000));
    rm40.StopWorker();
    EXPECT_EQ(handler.Codes(), (std::vector<int>{0, 0}));
    EXPECT_GE(instrument.State("ahead"), 3); // C3 and two C1
}

// The worker, having measured line 1, is held where it arms line 2: a
// calibration asked meanwhile waits for the worker's whole step and then
// arms line 2 again after its own modes.
TEST_F(BRM40Test, CalibrationWaitsForTheWorkersArming)
{
    CBRM40& rm40 = Start("pause 0");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    ASSERT_EQ(rm40.StartScan(), 0);
    std::mutex mutex;
    std::condition_variable changed;
    int armings = 0;
    bool released = false;
    handler.beforeLineParameters = [&] {
        std::unique_lock<std::mutex> hold(mutex);
        if (++armings == 1) {
            changed.notify_all();
            changed.wait(hold, [&] { return released; });
        }
    };
    ASSERT_TRUE(instrument.SendEvent(0xC2));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> hold(mutex);
        return armings == 1;
    }));
    auto calibrated = std::async(std::launch::async, [&] { return rm40.Calibration(); });
    // A correct back-end keeps the calibration waiting however long this is.
    EXPECT_EQ(calibrated.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> hold(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_EQ(calibrated.get(), 0);
    EXPECT_EQ(handler.Codes(), std::vector<int>{0});
    EXPECT_TRUE(BRM40State::IsReady(rm40));
    std::vector<std::uint8_t> kinds; // the modes after the first line's
    for (const auto& mode : instrument.Requests())
        if (mode.size() > 10 && mode[2] == 0x1A)
            kinds.push_back(mode[10]);
    EXPECT_EQ(kinds, (std::vector<std::uint8_t>{5, 5, 1, 4, 5}));
}

TEST_F(BRM40Test, SpectraFromTheThirtyOneValues)
{
    CBRM40& rm40 = Start("noise 0;chart 1;trigger");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    ASSERT_EQ(rm40.StartScan(), 0);
    ASSERT_TRUE(instrument.WaitOperator(20000));
    rm40.StopWorker();
    const auto lines = handler.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const SpectrumList expected = testsupport::MeasureLine(testsupport::Sheet(1), 0, 0);
    ASSERT_EQ(lines[0].size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p)
        for (std::size_t k = 0; k < 36; ++k)
            EXPECT_FLOAT_EQ(lines[0][p][k], k >= 2 && k <= 32 ? expected[p][k] : 0.0f)
                << p << " " << k;
}

TEST_F(BRM40Test, MeasurementWaitEndsAtItsLimit)
{
    CBRM40& rm40 = Start("noevent C1;trigger");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    ASSERT_EQ(rm40.StartScan(), 0);
    ASSERT_TRUE(Eventually([&] { return !handler.Codes().empty(); }));
    EXPECT_EQ(handler.Codes(), std::vector<int>{102});
    EXPECT_TRUE(handler.Lines()[0].empty());
    rm40.StopWorker();
    EXPECT_EQ(instrument.State("lines") + instrument.State("refused"), 0); // not told
}

TEST_F(BRM40Test, RemovalReleasesTheMeasurementWait)
{
    CBRM40& rm40 = Start("noevent C1;pause 300;event C2;pause 100;unplug");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    ASSERT_EQ(rm40.StartScan(), 0);
    ASSERT_TRUE(Eventually([&] { return !handler.Codes().empty(); }));
    EXPECT_EQ(handler.Codes(), std::vector<int>{107});
    EXPECT_EQ(handler.Disconnects(), std::vector<int>{107});
    rm40.StopWorker();
    EXPECT_FALSE(BRM40State::IsReady(rm40)); // the next line could not be armed
}

TEST_F(BRM40Test, NoDataInTheFirstRecord)
{
    CBRM40& rm40 = Start("nodata 1;trigger");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    ASSERT_EQ(rm40.StartScan(), 0);
    ASSERT_TRUE(Eventually([&] { return !handler.Codes().empty(); }));
    rm40.StopWorker();
    EXPECT_EQ(handler.Codes(), std::vector<int>{102});
}

// The operator presses the moment the instrument has acknowledged the next
// line's mode: before the back-end has seen the reply, or just after.
TEST_F(BRM40Test, TriggerAtOnceAfterArmingIsNotLost)
{
    CBRM40& rm40 = Start("react 0;reply 10;sheet lines=8 patches=3;all");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    handler.endAfter = 8;
    ASSERT_EQ(rm40.StartScan(), 0);
    ASSERT_TRUE(instrument.WaitOperator(30000));
    rm40.StopWorker();
    EXPECT_EQ(handler.Codes(), std::vector<int>(8, 0));
    EXPECT_EQ(instrument.State("lines"), 8);
}

TEST_F(BRM40Test, FailedArmingLeavesTheScanNotReady)
{
    CBRM40& rm40 = Start("pause 1");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    handler.patches = 19; // more than a mode can carry
    EXPECT_EQ(rm40.StartScan(), 2);
    EXPECT_FALSE(BRM40State::IsArmed(rm40));
    handler.patches = 3;
    EXPECT_EQ(rm40.StartScan(), 0);
    EXPECT_TRUE(BRM40State::IsArmed(rm40) && BRM40State::IsReady(rm40));
    EXPECT_EQ(rm40.EndScan(), 0);
    EXPECT_FALSE(BRM40State::IsArmed(rm40) || BRM40State::IsReady(rm40));
}

TEST_F(BRM40Test, CloseDeviceEndsTheSdk)
{
    CBRM40& rm40 = Start("pause 1");
    ASSERT_EQ(rm40.OpenDevice(), 0);
    EXPECT_EQ(rm40.CloseDevice(), 0);
    EXPECT_EQ(instrument.State("connected"), 0);
    EXPECT_EQ(rm40.CloseDevice(), 2);
    EXPECT_EQ(rm40.OpenDevice(), 99); // no SDK controller any more
    EXPECT_EQ(rm40.Calibration(), 99);
}

TEST_F(BRM40Test, EachBackEndReleasesTheSdkForTheNext)
{
    for (int round = 0; round < 3; ++round) {
        corvid::test::CapturedOutput output;
        CBRM40& rm40 = Start(round == 1 ? "nodevices" : "pause 1");
        EXPECT_EQ(rm40.OpenDevice(), round == 1 ? 107 : 0) << round;
        EXPECT_EQ(output.Lines(), std::vector<std::string>{}) << round;
        backend.reset(); // connected or not
    }
}

} // namespace
