// The reader back-end against the reader stand-in: opening, the layout's
// option texts, StartScan's answers, and the worker's read from the sheet
// poll to homing, with a handler that records what reaches it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ReaderFixture.h"
#include "backends/i1isis/Bi1iSis.h"

namespace {

// What the worker handed over, one text per call: "disconnect 107",
// "feed 0", "row 2 0 6" (row, code, spectra).
class RecordingHandler : public II1ISisEventHandler {
public:
    void OnDisconnectDevice(int code) override { Record("disconnect " + std::to_string(code)); }

    // The code goes back unchanged, so this handler never refuses a sheet by itself: 0 lets the
    // read start, and the worker gets its own 108 back after a failed pre-scan.
    int OnFeed(int code) override
    {
        Record("feed " + std::to_string(code));
        return code;
    }

    // Notes the row, then answers it. A failure the worker reports outranks rowAnswer, so a test's
    // refusal only reaches rows that arrive with code 0.
    int OnScanRow(int code, int row, SpectrumList& spectra) override
    {
        Record("row " + std::to_string(row) + " " + std::to_string(code) + " " +
               std::to_string(spectra.size()));
        // Taken only now, after Record has released the same mutex. std::mutex is not recursive,
        // so locking before the call to Record would hang the worker.
        std::lock_guard<std::mutex> lock(mutex_);
        // A row without spectra adds nothing here, so firstValues can be shorter than the list of
        // rows.
        if (!spectra.empty())
            firstValues.push_back(spectra.front()[0]);
        return code != 0 ? code : rowAnswer.load();
    }

    // Returns a copy made under the lock, so a test can compare it while the worker is still
    // adding calls.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    // Atomic because the test sets it while the worker's thread reads it in OnScanRow.
    std::atomic<int> rowAnswer{0};
    // The first value of each row's first spectrum. It is filled under mutex_ but read without it,
    // so look at it only once the back-end that reports here is gone.
    std::vector<float> firstValues;

private:
    void Record(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(text);
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Two columns and three rows, so a whole read gives six spectra. The odd row count leaves the last
// row without a partner in its pass.
ChartLayout LayoutOfChart1()
{
    ChartLayout layout;
    layout.columns = 2;
    layout.rows = 3;
    layout.chartSizeX = 65;
    layout.patchSizeX = 12.5f;
    layout.patchSizeY = 8;
    layout.largeBarSizeX = 65;
    layout.largeBarSizeY = 4;
    layout.distToLargeBar = 6;
    layout.distToFirstLineY = 30;
    layout.markerDistance = 2.5f;
    layout.distToFirstField = 20;
    return layout;
}

// Chart 4's layout file: 6 columns of 8 rows.
ChartLayout LayoutOfChart4()
{
    // Patch sizes and distances stay those of chart 1. Only the width grows: four more columns of
    // 12.5 turn 65 into 115, for the sheet and the large bar alike.
    ChartLayout layout = LayoutOfChart1();
    layout.columns = 6;
    layout.rows = 8;
    layout.chartSizeX = 115;
    layout.largeBarSizeX = 115;
    return layout;
}

class Bi1iSisTest : public ::testing::Test {
protected:
    void TearDown() override { ISISSIM_Load("nofeed"); }

    // Starts a read and waits until its worker is done.
    std::vector<std::string> Read(const std::string& scenario, const ChartLayout& layout)
    {
        // The scenario has to be in place before StartScan, which already asks the reader for its
        // state. The handler belongs to the fixture, so a second Read in one test adds to the same
        // list of calls.
        readerstandin::Load(scenario);
        CBi1iSis backend(&handler);
        EXPECT_EQ(backend.StartScan(layout), 0);
        WaitForHome();
        return handler.Calls();
    }

    // Waits for the first homing only and returns at once if one is already counted. After about
    // 20 s it gives up without failing; the expectations that follow have to notice.
    void WaitForHome()
    {
        for (int i = 0; i < 20000 && readerstandin::StateInt("homes") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    InstantClock clock;
    RecordingHandler handler;
};

using Calls = std::vector<std::string>;

// OpenDevice reports failures by its return value alone, which is why the handler's list stays
// empty. A missing reader gives 107 before any option is set, a refused option gives 99, and
// closing after the failed open still answers 0.
TEST_F(Bi1iSisTest, OpenDeviceAsksForTheReaderAndSetsItsFlow)
{
    readerstandin::Load("feed 0");
    CBi1iSis backend(&handler);
    EXPECT_EQ(backend.OpenDevice(), 0);
    EXPECT_EQ(readerstandin::State("option:MeasurementFlow"), "0");
    EXPECT_EQ(readerstandin::State("option:ChartType"), "0");

    readerstandin::Load("disconnected");
    EXPECT_EQ(backend.OpenDevice(), 107);
    EXPECT_EQ(readerstandin::State("option:MeasurementFlow"), "");
    readerstandin::Load("fail SetOption:ChartType 16");
    EXPECT_EQ(backend.OpenDevice(), 99);
    EXPECT_EQ(backend.CloseDevice(), 0);
    EXPECT_TRUE(handler.Calls().empty());
}

// Counts travel as plain integers and sizes with six decimals, so 12.5f becomes "12.500000".
// IlluminationMode has no field in the layout, yet it is sent as well.
TEST_F(Bi1iSisTest, LayoutGoesOutAsDecimalAndSixDecimalTexts)
{
    readerstandin::Load("feed 0");
    CBi1iSis backend(&handler);
    EXPECT_EQ(backend.SetChartLayout(LayoutOfChart1()), 0);
    const std::pair<const char*, const char*> expected[] = {
        {"NumberOfRows", "3"},
        {"NumberOfColumns", "2"},
        {"ChartSizeX", "65.000000"},
        {"PatchSizeX", "12.500000"},
        {"PatchSizeY", "8.000000"},
        {"LargeBarSizeX", "65.000000"},
        {"LargeBarSizeY", "4.000000"},
        {"DistToLargeBar", "6.000000"},
        {"DistToFirstLineY", "30.000000"},
        {"MarkerDistance", "2.500000"},
        {"DistToFirstField", "20.000000"},
        {"IlluminationMode", "0"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(readerstandin::State(std::string("option:") + key), value) << key;
}

// IlluminationMode goes out last, so its value shows how far the layout got. A refused PatchSizeX
// gives 2 and leaves it empty; a refused LargeBarSizeY is passed over, and it still becomes "0".
TEST_F(Bi1iSisTest, LayoutStatusesThatCountAndThoseIgnored)
{
    const std::pair<const char*, int> cases[] = {
        {"NumberOfRows", 2},   {"NumberOfColumns", 2},  {"ChartSizeX", 2},
        {"PatchSizeX", 2},     {"PatchSizeY", 2},       {"LargeBarSizeX", 2},
        {"LargeBarSizeY", 0},  {"DistToLargeBar", 0},   {"DistToFirstLineY", 0},
        {"MarkerDistance", 0}, {"DistToFirstField", 0}, {"IlluminationMode", 2},
    };
    for (const auto& [key, code] : cases) {
        readerstandin::Load(std::string("fail SetOption:") + key + " 10");
        CBi1iSis backend(&handler);
        EXPECT_EQ(backend.SetChartLayout(LayoutOfChart1()), code) << key;
        // The first failure that counts ends the layout.
        EXPECT_EQ(readerstandin::State("option:IlluminationMode"), code == 0 ? "0" : "") << key;
    }
}

// The 107 arrives twice, through the handler and as the return value. The list can be checked
// without waiting, and the empty NumberOfRows shows that the connection is tested before the
// layout is sent.
TEST_F(Bi1iSisTest, ReaderNotConnectedIsAnsweredBeforeStartScanReturns)
{
    readerstandin::Load("disconnected");
    CBi1iSis backend(&handler);
    EXPECT_EQ(backend.StartScan(LayoutOfChart1()), 107);
    EXPECT_EQ(handler.Calls(), Calls{"disconnect 107"});
    EXPECT_FALSE(backend.IsArmed());
    EXPECT_EQ(readerstandin::State("option:NumberOfRows"), "");
}

// The first trigger covers rows 0 and 1, the second row 2 alone: two triggers for three rows, and
// 3 x 2 = 6 spectra fetched.
TEST_F(Bi1iSisTest, OddRowCountReadsTheLastRowAloneThenHomes)
{
    EXPECT_EQ(Read("feed 0", LayoutOfChart1()),
              (Calls{"feed 0", "row 0 0 2", "row 1 0 2", "row 2 0 2"}));
    EXPECT_EQ(readerstandin::StateInt("calls:TriggerMeasurement"), 2);
    EXPECT_EQ(readerstandin::StateInt("calls:GetSpectrum"), 6);
    EXPECT_EQ(readerstandin::StateInt("homes"), 1);
    EXPECT_GE(clock.Slept(), 3000u); // one sheet poll first
}

// Four rows need the same two triggers as three rows, because here the second pass is full.
TEST_F(Bi1iSisTest, EvenRowCountReadsTwoRowsPerTrigger)
{
    ChartLayout layout = LayoutOfChart1();
    layout.rows = 4;
    EXPECT_EQ(Read("feed 0", layout),
              (Calls{"feed 0", "row 0 0 2", "row 1 0 2", "row 2 0 2", "row 3 0 2"}));
    EXPECT_EQ(readerstandin::StateInt("calls:TriggerMeasurement"), 2);
}

// The pre-scan fails twice, and each failure is answered with 108 without ending the read. Three
// tries with a sheet poll of 3000 before each make the 9000 expected below.
TEST_F(Bi1iSisTest, FailedPreScanIsAnsweredAndTriedAgainAfterAPoll)
{
    EXPECT_EQ(Read("feed 0;fail TriggerPreScan 4 2", LayoutOfChart1()),
              (Calls{"feed 108", "feed 108", "feed 0", "row 0 0 2", "row 1 0 2", "row 2 0 2"}));
    EXPECT_GE(clock.Slept(), 9000u);
}

// Row 1 was measured by the same trigger as row 0 but is no longer handed over once row 0 is
// refused, and the second trigger is never made.
TEST_F(Bi1iSisTest, RowTheHandlerRefusesEndsTheRead)
{
    handler.rowAnswer = 103;
    EXPECT_EQ(Read("feed 0", LayoutOfChart1()), (Calls{"feed 0", "row 0 0 2"}));
    EXPECT_EQ(readerstandin::StateInt("calls:TriggerMeasurement"), 1);
}

TEST_F(Bi1iSisTest, LostReaderDuringTheReadIsAnsweredTwice)
{
    // The second trigger finds the reader gone: the row answers it, then the
    // disconnection; the transport is homed all the same.
    EXPECT_EQ(Read("feed 0;lose TriggerMeasurement 2", LayoutOfChart1()),
              (Calls{"feed 0", "row 0 0 2", "row 1 0 2", "row 2 107 0", "disconnect 107"}));
}

// Only one spectrum is asked for, yet the row arrives with two entries, one per column. With a
// failed code the size of the list therefore doesn't tell how many were read. The same 109 then
// goes out as the disconnection.
TEST_F(Bi1iSisTest, FailedSpectrumStopsTheRowWithItsCode)
{
    EXPECT_EQ(Read("feed 0;fail GetSpectrum 15 1", LayoutOfChart1()),
              (Calls{"feed 0", "row 0 109 2", "disconnect 109"}));
    EXPECT_EQ(readerstandin::StateInt("calls:GetSpectrum"), 1);
}

// The worker, not StartScan, finds the wrong count: the feed is answered with 0 first, then row 0
// with 105 and no spectra. No disconnection follows, unlike after a failed spectrum.
TEST_F(Bi1iSisTest, NoColumnsIsAWrongCount)
{
    ChartLayout layout = LayoutOfChart1();
    layout.columns = 0;
    // The stand-in refuses a pre-scan without columns; let it pass.
    EXPECT_EQ(Read("feed 0;fail TriggerPreScan 0;fail TriggerMeasurement 0", layout),
              (Calls{"feed 0", "row 0 105 0"}));
}

TEST_F(Bi1iSisTest, LostReaderWhileWaitingForTheSheetEndsWithoutHoming)
{
    // StartScan asks once; the worker's first poll finds the reader gone.
    readerstandin::Load("nofeed;lose IsChartInserted 2");
    CBi1iSis backend(&handler);
    ASSERT_EQ(backend.StartScan(LayoutOfChart1()), 0);
    // This read ends without homing, so WaitForHome would run to its limit; the handler's first
    // call is the sign to wait for.
    for (int i = 0; i < 20000 && handler.Calls().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // With the worker stopped, no late call or homing can slip in after the checks below.
    backend.StopWorker();
    EXPECT_EQ(handler.Calls(), Calls{"disconnect 107"});
    EXPECT_EQ(readerstandin::StateInt("homes"), 0);
    EXPECT_FALSE(backend.IsArmed());
}

TEST_F(Bi1iSisTest, EndWhileWaitingForTheSheetHomesWithoutAnAnswer)
{
    readerstandin::Load("nofeed");
    CBi1iSis backend(&handler);
    ASSERT_EQ(backend.StartScan(LayoutOfChart1()), 0);
    // StartScan accounts for one of these calls, so at four the worker is certainly in its polling
    // loop when EndScan arrives.
    while (readerstandin::StateInt("calls:IsChartInserted") < 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(backend.EndScan(), 0);
    WaitForHome();
    EXPECT_EQ(readerstandin::StateInt("homes"), 1);
    backend.StopWorker();
    EXPECT_TRUE(handler.Calls().empty());
}

// Noise is off in both reads, so a difference in the values comes from the layout. The number of
// values stays the same because each row is still delivered, only from other places on the sheet.
TEST_F(Bi1iSisTest, LayoutThatDoesNotFitTheSheetReadsOtherPatches)
{
    ChartLayout wide = LayoutOfChart1();
    wide.patchSizeX = 25; // column 0 lands on line 1, column 1 beside the sheet
    Read("feed 0;noise 0", LayoutOfChart1());
    const std::vector<float> fitting = handler.firstValues;
    handler.firstValues.clear();
    RecordingHandler other;
    readerstandin::Load("feed 0;noise 0");
    {
        // The inner scope destroys the back-end, and with it the worker, before other.firstValues
        // is read without a lock.
        CBi1iSis backend(&other);
        ASSERT_EQ(backend.StartScan(wide), 0);
        WaitForHome();
    }
    ASSERT_EQ(other.firstValues.size(), fitting.size());
    EXPECT_NE(other.firstValues, fitting);
}

// End, Exit and destruction at random moments of a read, for
// ThreadSanitizer: the armed flag and the worker's handle are shared.
TEST_F(Bi1iSisTest, EndCloseAndDestructionAtRandomMoments)
{
    // A fixed seed repeats the same delays in each run; only the thread timing varies. The calls
    // are not compared, since how far a read gets depends on that timing.
    std::mt19937 random(16);
    for (int round = 0; round < 40; ++round) {
        readerstandin::Load(round % 4 == 0 ? "nofeed" : "feed 0;noise 0");
        CBi1iSis backend(&handler);
        EXPECT_EQ(backend.StartScan(LayoutOfChart1()), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        switch (round % 3) {
        case 0:
            backend.EndScan();
            break;
        case 1:
            backend.CloseDevice();
            EXPECT_FALSE(backend.IsArmed());
            break;
        default:
            break; // the destructor ends it
        }
        // Five and three share no factor, so over the rounds the new StartScan follows an EndScan,
        // a CloseDevice and a read that nobody ended.
        if (round % 5 == 0) {
            EXPECT_EQ(backend.StartScan(LayoutOfChart1()), 0);
        }
    }
}

// --- requests while the worker's trigger is held (run under ThreadSanitizer) ---------------

// Close (Exit) and a second StartScan while the worker's first trigger is
// held: the request clears armed and waits for the worker, which books the
// pass it is in and homes; only then does the request go on. The latch is
// let go once the request has cleared armed.
TEST_F(Bi1iSisTest, CloseDuringAPassWaitsForThatPass)
{
    readerstandin::Load("chart 4;feed 0;noise 0");
    CBi1iSis backend(&handler);
    // Set before StartScan, or the worker could be past its first trigger before the hold is in
    // place.
    ISISSIM_HoldCall("TriggerMeasurement", "", 1);
    ASSERT_EQ(backend.StartScan(LayoutOfChart4()), 0);
    ASSERT_EQ(ISISSIM_WaitHeld(20000), 0);
    // CloseDevice blocks until the worker is done, and the worker is held until the release below.
    // Called on this thread, it would never return.
    std::thread request([&] { backend.CloseDevice(); });
    for (int i = 0; i < 20000 && backend.IsArmed(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(backend.IsArmed());
    ISISSIM_Release();
    request.join();
    // Chart 4 has eight rows of six columns; only the pair from the held trigger arrives, and the
    // other six rows are never read.
    EXPECT_EQ(handler.Calls(), (Calls{"feed 0", "row 0 0 6", "row 1 0 6"}));
    EXPECT_EQ(readerstandin::StateInt("homes"), 1);
}

TEST_F(Bi1iSisTest, ASecondStartScanDuringAPassStartsAfterIt)
{
    readerstandin::Load("chart 4;feed 0;noise 0");
    CBi1iSis backend(&handler);
    ISISSIM_HoldCall("TriggerMeasurement", "", 1);
    ASSERT_EQ(backend.StartScan(LayoutOfChart4()), 0);
    ASSERT_EQ(ISISSIM_WaitHeld(20000), 0);
    // Both variables are written on the request's thread and read only after join, so they need no
    // lock. The -1 tells a StartScan that never answered from one that returned 0.
    int second = -1;
    bool startedAfterTheFirst = false;
    std::thread request([&] {
        second = backend.StartScan(LayoutOfChart4(), [&] {
            startedAfterTheFirst = readerstandin::StateInt("homes") == 1;
        });
    });
    // The second StartScan can't arm again while the first worker is held, so this loop can't miss
    // the moment when armed is false.
    for (int i = 0; i < 20000 && backend.IsArmed(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(backend.IsArmed());
    ISISSIM_Release();
    request.join();
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(startedAfterTheFirst);
    // WaitForHome would return at once on the first read's homing, so the second one is awaited
    // here by its count.
    for (int i = 0; i < 20000 && readerstandin::StateInt("homes") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    backend.StopWorker();
    // The first read stops after its held pass with rows 0 and 1; the second starts over with its
    // own feed and delivers all eight rows.
    Calls expected = {"feed 0", "row 0 0 6", "row 1 0 6", "feed 0"};
    for (int row = 0; row < 8; ++row)
        expected.push_back("row " + std::to_string(row) + " 0 6");
    EXPECT_EQ(handler.Calls(), expected);
}

} // namespace
