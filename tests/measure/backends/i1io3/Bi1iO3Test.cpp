// The table back-end against the instrument and table stand-ins: the device
// check, calibration in both modes, corner teaching, the lines of the
// parallelogram, the speed ladder down to spot readings, End during spot
// readings, and errors raised on the worker.
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "StandInFixture.h"
#include "TableFixture.h"
#include "TestSupport.h"
#include "backends/i1io3/Bi1iO3.h"
#include "traced/Exceptions.h"

using table::WaitUntil;

namespace {

// Each patch within the stand-in's noise of its reference.
bool Matches(const SpectrumList& measured, const SpectrumList& expected)
{
    // The sizes must agree before the loops run, because they index measured by the patch count of
    // expected. A missing or extra patch is therefore a mismatch, not a read past the end.
    if (measured.size() != expected.size())
        return false;
    for (std::size_t p = 0; p < expected.size(); ++p)
        for (std::size_t k = 0; k < expected[p].size(); ++k)
            if (std::fabs(measured[p][k] - expected[p][k]) > 1.0)
                return false;
    return true;
}

constexpr int kOnePage = 1;    // 2 lines of 3 patches
constexpr int kThreePages = 2; // 10 lines of 8 patches on each page

class Bi1iO3Test : public ::testing::Test {
protected:
    void Start(const std::string& scenario)
    {
        standin::Load(scenario);
        backend = std::make_unique<CBi1iO3>(&handler, settings.Wide());
    }

    void TearDown() override
    {
        backend.reset();
        I1PRO3SIM_Load("nodevices");
    }

    // Opens the device and lets the scenario's operator teach the corners.
    void OpenAndTeach()
    {
        ASSERT_EQ(backend->OpenDevice(), 0);
        ASSERT_EQ(backend->StartMeasurePosition(), 0);
        // The presses arrive as events after StartMeasurePosition has returned, so the corner
        // count is polled. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(WaitUntil([&] { return backend->CornerCount() == 3; }));
    }

    // Teaches the corners, measures the page and waits for the worker's end.
    void ScanPage(int patchesPerLine, int lineCount)
    {
        OpenAndTeach();
        ASSERT_EQ(backend->StartTableScan(patchesPerLine, lineCount), 0);
        // StartTableScan only starts the worker, so its 0 says nothing about the lines. Sending
        // the head home is the worker's last move, also after a refused line or an error, which
        // makes it the sign to wait for; StopWorker then makes sure the thread is done before
        // results are read.
        ASSERT_TRUE(WaitUntil([&] { return standin::StateInt("calls:MoveToHomePosition") > 0; }));
        backend->StopWorker();
    }

    // Every line the worker reported is the page's line of its number.
    void ExpectLinesOfPage(int chartNumber, std::size_t lineCount)
    {
        const chartsheet::ChartSheet sheet = testsupport::Sheet(chartNumber);
        const std::vector<table::Line> lines = handler.Lines();
        ASSERT_EQ(lines.size(), lineCount);
        // Lines are compared in the order they arrived, so a swapped or repeated line fails here
        // as well. Both size checks are ASSERTs because the indexing after them relies on equal
        // counts.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].code, 0) << "line " << i;
            const SpectrumList expected = testsupport::MeasureLine(sheet, 0, static_cast<int>(i));
            ASSERT_EQ(lines[i].spectra.size(), expected.size()) << "line " << i;
            for (std::size_t p = 0; p < expected.size(); ++p)
                for (std::size_t k = 0; k < expected[p].size(); ++k)
                    ASSERT_NEAR(lines[i].spectra[p][k], expected[p][k], 1.0)
                        << "line " << i << " patch " << p;
        }
    }

    testsupport::TempFolder settings;
    table::RecordingHandler handler;
    std::unique_ptr<CBi1iO3> backend;
};

// --- construction and the device check -----------------------------------------------

TEST_F(Bi1iO3Test, ConstructionRegistersTheTableAndShowsTheLed)
{
    Start("stop");
    EXPECT_EQ(standin::StateInt("calls:RegisterTableExtensions"), 1);
    // The option is worded as a negative: 0 leaves the LED indication on.
    EXPECT_EQ(standin::State("global:OnMeasurementSuccessNoLedIndication"), "0");
}

struct CheckCase {
    const char* scenario;
    const char* debugIni; // nullptr: no file
    int code;
};

class DeviceCheck : public Bi1iO3Test, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(DeviceCheck, AnswersAndKeepsOnlyAnAcceptedDevice)
{
    if (GetParam().debugIni)
        settings.Write("Debug.ini", GetParam().debugIni);
    Start(std::string(GetParam().scenario) + ";stop");
    EXPECT_EQ(backend->OpenDevice(), GetParam().code);
    EXPECT_EQ(standin::StateInt("open"), GetParam().code == 0 ? 1 : 0);
}

// The setting counts only in the iO3 section: OnlySpotScan=1 there gives 110, while the same line
// under Lumo1 changes nothing. Without a file the device is accepted, just as with OnlySpotScan=0.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceCheck,
                         ::testing::Values(CheckCase{"device", nullptr, 0},
                                           CheckCase{"device connection=14", nullptr, 107},
                                           CheckCase{"device connection=0", nullptr, 107},
                                           CheckCase{"device type=i1Pro2", nullptr, 107},
                                           CheckCase{"device", "[iO3]\nOnlySpotScan=1\n", 110},
                                           CheckCase{"device", "[iO3]\nOnlySpotScan=0\n", 0},
                                           CheckCase{"device", "[Lumo1]\nOnlySpotScan=1\n", 0},
                                           // Refused for its modes before the setting is looked at.
                                           CheckCase{"device modes=ReflectanceSpot:M0",
                                                     "[iO3]\nOnlySpotScan=1\n", 110}));

// --- calibration -------------------------------------------------------------------------

struct CalibrationCase {
    const char* scenario;
    int code;
    // Calls of Calibrate expected: 2 when both modes succeed, 1 when the first fails, because the
    // second mode is then not tried.
    int calibrations;
    const char* logged; // the log line's message, nullptr for none
};

class Calibration : public Bi1iO3Test, public ::testing::WithParamInterface<CalibrationCase> {};

TEST_P(Calibration, RunsBothModesAndReleasesTheHead)
{
    Start(std::string(GetParam().scenario) + ";stop");
    ASSERT_EQ(backend->OpenDevice(), 0);
    testsupport::TempFolder capture;
    // The capture starts after OpenDevice, so the log holds only what Calibration writes. The
    // check for an empty log on success depends on that.
    corvid::test::CombinedOutput output(capture.Path() / "out.txt");
    EXPECT_EQ(backend->Calibration(), GetParam().code);
    const std::string log = output.Finish();
    EXPECT_EQ(standin::StateInt("calls:Calibrate"), GetParam().calibrations);
    // The head is released on failure too, not only after both modes went through.
    EXPECT_EQ(standin::State("option:I1PRO3T_HoldPosition"), "0");
    if (GetParam().logged) {
        // The text is matched exactly, from the place to the newline after the message. That
        // newline keeps "error: 17" from matching a longer number.
        EXPECT_NE(log.find("\tCBi1iO3::Calibration::<lambda_d774e3d6fa188347f7c84914cf3318cb>::"
                           "operator ():144\t" +
                           std::string(GetParam().logged) + "\n"),
                  std::string::npos)
            << log;
    } else {
        EXPECT_EQ(log, "");
    }
}

// The answer is 101 whichever status Calibrate fails with; the status itself, such as 17 or 60, is
// found only in the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, Calibration,
    ::testing::Values(CalibrationCase{"", 0, 2, nullptr},
                      CalibrationCase{"fail Calibrate 17 1", 101, 1, "error: 17"},
                      CalibrationCase{"fail Calibrate 60", 101, 1, "error: 60"},
                      CalibrationCase{"fail Calibrate 54", 101, 1, "error: 54"}));

// --- corner teaching ----------------------------------------------------------------------

TEST_F(Bi1iO3Test, TeachingTakesThreePressesAndDropsOneTooCloseAndOneTooMany)
{
    // Only corner 0, 1 and 2 reach the handler. The two near presses are dropped without an
    // answer, and the last corner 0 comes when three corners are already held.
    Start("chart 1;timescale 0;corner 0;near;corner 1;near 9.9;corner 2;corner 0");
    ASSERT_EQ(backend->OpenDevice(), 0);
    // A press while nobody teaches is no corner.
    I1PRO3SIM_RaiseEvent(backend->Device(), 1);
    // The stray press must be fully delivered before teaching starts, or it could be taken for the
    // first corner.
    standin::WaitIdle();
    ASSERT_EQ(backend->StartMeasurePosition(), 0);
    EXPECT_EQ(standin::State("head"), "76.20,163.00");
    standin::WaitIdle();
    const std::vector<table::Position> positions = handler.Positions();
    ASSERT_EQ(positions.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(positions[i].code, 0);
        // The count includes the corner just taken, so the answers carry 1, 2 and 3.
        EXPECT_EQ(positions[i].count, i + 1);
    }
    EXPECT_FALSE(backend->IsTeaching());
    const CBi1iO3::Corners corners = backend->TaughtCorners();
    for (int i = 0; i < 3; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f,%.2f", corners[i].x, corners[i].y);
        EXPECT_EQ(text, standin::State("corner:" + std::to_string(i))) << "corner " << i;
    }
    EXPECT_EQ(standin::State("option:I1PRO3T_IsVisorCoordinate"), "1");
    EXPECT_EQ(standin::State("option:I1PRO3T_EnableElectrostaticFoil"), "1");

    // Teaching again starts from no corner.
    ASSERT_EQ(backend->StartMeasurePosition(), 0);
    EXPECT_EQ(backend->CornerCount(), 0);
    EXPECT_TRUE(backend->IsTeaching());
}

TEST_F(Bi1iO3Test, APositionThatCannotBeReadIsAnsweredAndNotCounted)
{
    // Only the first GetPosition fails. The three presses are answered with counts 0, 1 and 2, so
    // one corner is still wanted and teaching stays on.
    Start("chart 1;timescale 0;fail GetPosition 53 1;corners");
    ASSERT_EQ(backend->OpenDevice(), 0);
    ASSERT_EQ(backend->StartMeasurePosition(), 0);
    standin::WaitIdle();
    const std::vector<table::Position> positions = handler.Positions();
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0].code, 107);
    EXPECT_EQ(positions[0].count, 0);
    EXPECT_EQ(positions[2].count, 2);
    EXPECT_TRUE(backend->IsTeaching());
}

TEST_F(Bi1iO3Test, TeachingStepsStopAtTheFirstFailure)
{
    Start("timescale 0;fail SetPosition 12;stop");
    ASSERT_EQ(backend->OpenDevice(), 0);
    EXPECT_EQ(backend->StartMeasurePosition(), 107);
    EXPECT_FALSE(backend->IsTeaching());
    // HoldPosition is already on when the move fails, and a failed start does not switch it off
    // again.
    EXPECT_EQ(standin::State("option:I1PRO3T_HoldPosition"), "1");
}

// --- starting a table scan -----------------------------------------------------------------

TEST_F(Bi1iO3Test, TableScanNeedsTwoLinesThreeCornersAndACalibration)
{
    // Only the first Calibrate fails, which also proves the order of the checks: had one of the
    // two earlier StartTableScan calls calibrated, it would have used up the fault and the last
    // call could not answer 101. The line count is checked first, then the corners, then the
    // calibration.
    Start("chart 1;timescale 0;fail Calibrate 17 1;corners");
    ASSERT_EQ(backend->OpenDevice(), 0);
    try {
        backend->StartTableScan(3, 1);
        FAIL() << "a one-line page was scanned";
    } catch (const traced::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Line num must greater than 1.");
    }
    EXPECT_EQ(backend->StartTableScan(3, 2), 6);
    ASSERT_EQ(backend->StartMeasurePosition(), 0);
    ASSERT_TRUE(WaitUntil([&] { return backend->CornerCount() == 3; }));
    EXPECT_EQ(backend->StartTableScan(3, 2), 101);
    EXPECT_FALSE(backend->IsArmed());
    EXPECT_EQ(standin::StateInt("calls:Scan"), 0);
}

// --- the lines of the parallelogram ----------------------------------------------------------

struct PlacementCase {
    const char* table; // the table statement: where and how the chart lies
};

class Placement : public Bi1iO3Test, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(Placement, EveryLineDeliversItsPatchesInOrder)
{
    Start(std::string("chart 2;timescale 0;") + GetParam().table + ";corners");
    // 8 and 10 are the patches and lines of a page of chart 2, the chart the scenario lays on the
    // table. The three values have to change together.
    ScanPage(8, 10);
    ExpectLinesOfPage(kThreePages, 10);
    EXPECT_EQ(standin::State("head"), "0.00,0.00");
    EXPECT_EQ(standin::State("option:I1PRO3T_HoldPosition"), "0");
    EXPECT_FALSE(backend->IsArmed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    // Lines running to greater x (reversed read-out) and to smaller x, square
    // and at an angle.
    ::testing::Values(PlacementCase{"table x=40 y=50"}, PlacementCase{"table x=40 y=50 angle=25"},
                      PlacementCase{"table x=200 y=250 angle=180"},
                      PlacementCase{"table x=200 y=100 angle=150 pitch=7 linepitch=9"}));

TEST_F(Bi1iO3Test, AMistaughtCornerMakesTheScansMissTheLines)
{
    // The third press lands one line short: every line after the first is
    // scanned off the patches.
    Start("chart 2;timescale 0;corner 0;corner 1;press 130 140");
    // The back-end does not notice the misses: the worker goes through the whole page and reports
    // all ten lines.
    ScanPage(8, 10);
    const std::vector<table::Line> lines = handler.Lines();
    ASSERT_EQ(lines.size(), 10u);
    const chartsheet::ChartSheet sheet = testsupport::Sheet(kThreePages);
    EXPECT_TRUE(Matches(lines[0].spectra, testsupport::MeasureLine(sheet, 0, 0)));
    int missed = 0;
    for (int i = 1; i < 10; ++i)
        if (!Matches(lines[i].spectra, testsupport::MeasureLine(sheet, 0, i)))
            ++missed;
    // Nine lines follow the first; one of them may still match its reference.
    EXPECT_GE(missed, 8);
}

// --- the speed ladder ---------------------------------------------------------------------------

struct LadderCase {
    const char* scenario;
    const char* scans;  // the speed of every scan, in order
    const char* speeds; // every value the speed option was set to, in order
    // Single readings over the page: 6 is 2 lines of 3 patches, and 0 means a scan succeeded for
    // both lines.
    int spotReadings;
};

class SpeedLadder : public Bi1iO3Test, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(SpeedLadder, ScansTwiceAtMostThenReadsSpotsAndRestoresTheSpeed)
{
    Start(std::string("chart 1;timescale 0;corners;") + GetParam().scenario);
    ScanPage(3, 2);
    // Whichever rung delivered a line, its patches must hold the same values, so a fallback to
    // spots shows only in the counts below.
    ExpectLinesOfPage(kOnePage, 2);
    EXPECT_EQ(standin::State("scans"), GetParam().scans);
    EXPECT_EQ(standin::State("speeds"), GetParam().speeds);
    EXPECT_EQ(standin::StateInt("calls:TriggerMeasurement"), GetParam().spotReadings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedLadder,
    ::testing::Values(LadderCase{"", "100,100", "100,100", 0},
                      LadderCase{"scanfail 60", "100,40,100,40", "40,100,40,100", 0},
                      LadderCase{"scanfail 1", "100,40,100,40", "40,20,100,40,20,100", 6},
                      LadderCase{"speed 50;scanfail 1", "50,20,50,20", "20,10,50,20,10,50", 6},
                      // Setting the slower speed fails once: that line goes to spots at once.
                      LadderCase{"scanfail 1;fail SetOption:I1PRO3T_ScanSpeed 1 1", "100,100,40",
                                 "100,40,20,100", 6}));

TEST_F(Bi1iO3Test, EndDuringSpotReadingsStopsTheLineAndSendsTheHeadHome)
{
    Start("chart 2;timescale 1;spot 150;scanfail 1;corners");
    OpenAndTeach();
    ASSERT_EQ(backend->StartTableScan(8, 10), 0);
    ASSERT_TRUE(WaitUntil([] { return standin::StateInt("calls:TriggerMeasurement") > 0; }));
    backend->EndScan();
    ASSERT_TRUE(WaitUntil([] { return standin::StateInt("calls:MoveToHomePosition") > 0; }));
    backend->StopWorker();
    const std::vector<table::Line> lines = handler.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The cut line is still reported with code 0, holding the patches read so far: at least one
    // and fewer than the full 8.
    EXPECT_EQ(lines[0].code, 0);
    EXPECT_GE(lines[0].spectra.size(), 1u);
    EXPECT_LT(lines[0].spectra.size(), 8u);
    EXPECT_EQ(standin::State("head"), "0.00,0.00");
    // The ladder had lowered the speed for the spots; an early end must restore it too.
    EXPECT_EQ(standin::State("option:I1PRO3T_ScanSpeed"), "100");
}

TEST_F(Bi1iO3Test, ARefusedLineEndsTheWorker)
{
    Start("chart 2;timescale 0;corners");
    // The verdict is what the handler answers for a line. Anything but 0 ends the worker, so one
    // line is reported and the head still goes home.
    handler.verdict = 103;
    ScanPage(8, 10);
    EXPECT_EQ(handler.Lines().size(), 1u);
    EXPECT_FALSE(backend->IsArmed());
}

// --- errors on the worker -----------------------------------------------------------------------

TEST_F(Bi1iO3Test, AnErrorOnTheWorkerGoesToTheStepRunnerAndEndsTheWorker)
{
    Start("chart 1;timescale 0;corners");
    std::exception_ptr raised;
    // The runner wraps a step on the worker's thread and must answer for it when it throws; its 99
    // is not 0 and so ends the worker.
    backend->SetStepRunner([&](const std::function<int()>& step) {
        try {
            return step();
        } catch (...) {
            raised = std::current_exception();
            return 99;
        }
    });
    // Two lines pass the check in StartTableScan, which does not look at the patch count. One
    // patch per line is refused only on the worker, so the start answers 0 and the error appears
    // later.
    ScanPage(1, 2);
    // raised is written on the worker's thread. Reading it here needs no lock because ScanPage has
    // already stopped the worker.
    ASSERT_TRUE(raised);
    try {
        std::rethrow_exception(raised);
    } catch (const traced::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "in_nPatchperLine must greater than 1");
    }
    EXPECT_TRUE(handler.Lines().empty());
}

TEST_F(Bi1iO3Test, WithoutAStepRunnerAnErrorOnTheWorkerIsLogged)
{
    Start("chart 1;timescale 0;corners");
    testsupport::TempFolder capture;
    // The capture must be running before the worker starts, and Finish is called only after the
    // worker has stopped, so the logged line is complete.
    corvid::test::CombinedOutput output(capture.Path() / "out.txt");
    ScanPage(1, 2);
    EXPECT_NE(output.Finish().find("line failed: in_nPatchperLine must greater than 1"),
              std::string::npos);
    EXPECT_TRUE(handler.Lines().empty());
}

// --- removal
// ----------------------------------------------------------------------------------------

TEST_F(Bi1iO3Test, RemovalDuringATableScanClosesTheDeviceAndEndsTheWorker)
{
    Start("chart 2;timescale 1;corners");
    OpenAndTeach();
    ASSERT_EQ(backend->StartTableScan(8, 10), 0);
    ASSERT_TRUE(WaitUntil([] { return standin::StateInt("calls:Scan") > 0; }));
    I1PRO3SIM_Unplug(standin::DeviceHandle(0));
    ASSERT_TRUE(WaitUntil([&] { return !handler.Disconnects().empty(); }));
    // One removal gives exactly one answer, although the worker was in the middle of a page when
    // the device went.
    EXPECT_EQ(handler.Disconnects(), std::vector<int>{107});
    EXPECT_EQ(backend->Device(), 0u);
    EXPECT_FALSE(backend->IsArmed());
    EXPECT_LT(handler.Lines().size(), 10u);
}

// --- requests while the worker is held inside a scan (run under ThreadSanitizer) -----------

// Close (Exit) and a second StartTableScan while the worker is inside the
// scan of line 0: the request clears armed and waits for the worker, which
// books that line and ends; then the request goes on. The latch is let go
// only once the request has cleared armed.
TEST_F(Bi1iO3Test, CloseWhileTheWorkerScansWaitsForThatLine)
{
    Start("chart 2;timescale 0;corners");
    OpenAndTeach();
    // The latch is set before the worker exists, so its first Scan cannot slip past. WaitHeld
    // returning 0 then proves that the worker is inside that call.
    I1PRO3SIM_HoldCall("Scan", "", 1);
    ASSERT_EQ(backend->StartTableScan(8, 10), 0);
    ASSERT_EQ(I1PRO3SIM_WaitHeld(20000), 0);
    // CloseDevice blocks until the worker has ended, and the worker is held until Release. Called
    // on this thread, it would never let the test reach Release.
    std::thread request([&] { EXPECT_EQ(backend->CloseDevice(), 0); });
    ASSERT_TRUE(WaitUntil([&] { return !backend->IsArmed(); }));
    EXPECT_EQ(standin::StateInt("open"), 1); // not before the worker has ended
    I1PRO3SIM_Release();
    request.join();
    ASSERT_EQ(handler.Lines().size(), 1u);
    EXPECT_EQ(handler.Lines()[0].code, 0);
    EXPECT_EQ(standin::StateInt("calls:Scan"), 1);
    EXPECT_EQ(standin::StateInt("calls:MoveToHomePosition"), 1);
    EXPECT_EQ(standin::StateInt("open"), 0);
    // A close that was asked for is not reported as a removal.
    EXPECT_TRUE(handler.Disconnects().empty());
}

TEST_F(Bi1iO3Test, ASecondScanWhileTheWorkerScansStartsAfterIt)
{
    Start("chart 2;timescale 0;corners");
    OpenAndTeach();
    I1PRO3SIM_HoldCall("Scan", "", 1);
    ASSERT_EQ(backend->StartTableScan(8, 10), 0);
    ASSERT_EQ(I1PRO3SIM_WaitHeld(20000), 0);
    int second = -1;
    // The result is written on the request thread and read only after join, which orders the two
    // accesses.
    std::thread request([&] { second = backend->StartTableScan(8, 10); });
    ASSERT_TRUE(WaitUntil([&] { return !backend->IsArmed(); }));
    I1PRO3SIM_Release();
    request.join();
    EXPECT_EQ(second, 0);
    // The first worker's line 0, then every line of the second scan.
    ASSERT_TRUE(WaitUntil([] { return standin::StateInt("calls:MoveToHomePosition") == 2; }));
    backend->StopWorker();
    const std::vector<table::Line> lines = handler.Lines();
    ASSERT_EQ(lines.size(), 11u);
    for (const table::Line& line : lines)
        EXPECT_EQ(line.code, 0);
    // 1 scan from the first worker and 10 from the second. The taught corners outlive the first
    // scan, so nothing is taught in between.
    EXPECT_EQ(standin::StateInt("calls:Scan"), 11);
}

} // namespace
