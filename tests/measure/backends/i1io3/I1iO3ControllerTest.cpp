// The table controller with the instrument, table and chart library
// stand-ins: teaching and a whole page, StartScan before the corners, a page
// of one line, a refused line, an error on the worker reaching the request
// thread, and End, Exit, removal and StartScan at random moments of a scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <future>
#include <random>
#include <regex>
#include <thread>

#include "StandInFixture.h"
#include "TableFixture.h"
#include "TestSupport.h"
#include "backends/i1io3/I1iO3Controller.h"
#include "corvid/String.h"
#include "traced/Exceptions.h"

using namespace testsupport;
using table::WaitUntil;

namespace {

// What Teach writes when all three corners are taken. The first field is the result code; tests
// put the answers of the scan behind this list.
const std::vector<std::string> kTeaching = {
    "0,OpenDevice", "0,StartMeasurePosition", "0,MeasurePositionResult,1",
    "0,MeasurePositionResult,2", "0,MeasurePositionResult,3"};

class I1iO3ControllerTest : public ::testing::Test {
protected:
    // The tests hold their controller in a local variable, so it is gone before the scenario is
    // replaced here.
    void TearDown() override { I1PRO3SIM_Load("nodevices"); }

    std::unique_ptr<Ci1iO3Controller> Make(const std::string& scenario, int chartNumber)
    {
        standin::Load(scenario);
        auto controller = std::make_unique<Ci1iO3Controller>(
            Params(9, chartNumber, 101, work.Wide()), settings.Wide());
        // A promise takes one value only: a second error in the same test would make set_value
        // throw, so a test that runs several scans has to renew it.
        controller->SetFatalErrorSink([this](std::exception_ptr error) { fatal.set_value(error); });
        return controller;
    }

    static void Teach(Ci1iO3Controller& controller)
    {
        ASSERT_EQ(controller.Dispatch("OpenDevice"), 0);
        ASSERT_EQ(controller.Dispatch("StartMeasurePosition"), 0);
        // Waits for the scripted presses and not for three corners, so that a test can also teach
        // too few.
        standin::WaitIdle();
    }

    // Waits until the worker has brought the head home (its last move).
    static void WaitForTheWorker(int homes = 1)
    {
        // The count runs on over the scans of a test. After a second StartScan the caller must ask
        // for 2, because the first scan's homing would satisfy 1 at once.
        ASSERT_TRUE(WaitUntil([&] { return standin::StateInt("homes") >= homes; }));
    }

    // For two lines this gives "0,StartScan,1", "0,ScanLineResult,0,1,1", "0,ScanLineResult,1,1,1"
    // and "0,ScanPageResult,0". The line index starts at 0, and the last field is 1 for an
    // accepted line.
    static std::vector<std::string> PageAnswers(int lines)
    {
        std::vector<std::string> answers = {"0,StartScan,1"};
        for (int i = 0; i < lines; ++i)
            answers.push_back("0,ScanLineResult," + std::to_string(i) + ",1,1");
        answers.push_back("0,ScanPageResult,0");
        return answers;
    }

    // Takes the first list by value, so kTeaching itself is not extended.
    static std::vector<std::string> Joined(std::vector<std::string> a,
                                           const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    TempFolder work;
    TempFolder settings;
    std::promise<std::exception_ptr> fatal;
};

TEST_F(I1iO3ControllerTest, TeachingAndAOnePageChartEndInTheCidFile)
{
    // The extra press after the three corners must bring no fourth position answer.
    auto controller = Make("chart 1;timescale 0;corners;corner 0", 1);
    CapturedOutput output;
    Teach(*controller);
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForTheWorker();
    std::vector<std::string> lines = output.Lines();
    ASSERT_FALSE(lines.empty());
    // The last answer holds a file path that differs from run to run, so it is taken off and
    // matched by pattern while the others are compared exactly.
    const std::string complete = lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, Joined(kTeaching, PageAnswers(2)));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(complete, match, std::regex("0,ScanComplete,(.+cid[0-9]+\\.dat)")))
        << complete;
    EXPECT_EQ(ReadBytes(corvid::String::FromEncoded(match[1]).Wide()).size(), 128u);
}

TEST_F(I1iO3ControllerTest, StartScanBeforeThreeCornersAnswers6)
{
    auto controller = Make("chart 1;timescale 0;corner 0;corner 1", 1);
    CapturedOutput output;
    Teach(*controller);
    // The refusal is written as an answer as well, in the form of a successful start but with 6 in
    // front, and no line result follows it.
    EXPECT_EQ(controller->Dispatch("StartScan"), 6);
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,OpenDevice", "0,StartMeasurePosition",
                                        "0,MeasurePositionResult,1", "0,MeasurePositionResult,2",
                                        "6,StartScan,1"}));
}

TEST_F(I1iO3ControllerTest, APageOfOneLineIsAnInvalidArgument)
{
    auto controller = Make("chart 9;timescale 0;corners", 9);
    Teach(*controller);
    try {
        // The line count is checked on the calling thread, so the exception comes out of Dispatch
        // itself and does not go through the fatal error sink.
        controller->Dispatch("StartScan");
        FAIL() << "a one-line page was scanned";
    } catch (const traced::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Line num must greater than 1.");
    }
}

TEST_F(I1iO3ControllerTest, OnlyTheFirstPageIsMeasuredAndEachStartScanBeginsItAgain)
{
    auto controller = Make("chart 3;timescale 0;corners", 3);
    CapturedOutput output;
    Teach(*controller);
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForTheWorker(1);
    // The second start counts its lines from 0 again and measures the same five. No ScanComplete
    // appears after either scan, because the chart has further pages.
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForTheWorker(2);
    EXPECT_EQ(output.Lines(), Joined(Joined(kTeaching, PageAnswers(5)), PageAnswers(5)));
}

TEST_F(I1iO3ControllerTest, ARefusedLineEndsTheScan)
{
    auto controller = Make("chart 1;timescale 0;corners", 1);
    // Set before StartScan and kept to the end of the test, so it is in force when the worker
    // books its first line.
    ScopedFaults faults("verdict=2");
    CapturedOutput output;
    Teach(*controller);
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForTheWorker();
    EXPECT_EQ(output.Lines(), Joined(kTeaching, {"0,StartScan,1", "104,ScanLineResult,0,1,0"}));
    // The page has two lines; the refusal of the first keeps the second from being scanned.
    EXPECT_EQ(standin::StateInt("calls:Scan"), 1);
}

TEST_F(I1iO3ControllerTest, ASpeedThatIsNoNumberReachesTheRequestThread)
{
    auto controller = Make("chart 1;timescale 0;speed fast;corners", 1);
    Teach(*controller);
    // The start is still answered with 0, because the speed is converted to a number only later,
    // on the worker.
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    std::future<std::exception_ptr> raised = fatal.get_future();
    // The time limit turns an error that never arrives into a failed test instead of a hang.
    ASSERT_EQ(raised.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    try {
        std::rethrow_exception(raised.get());
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoi argument");
    }
    WaitForTheWorker();
    // The conversion fails before the first scan, yet the head is still brought home.
    EXPECT_EQ(standin::StateInt("calls:Scan"), 0);
}

// The table unplugged after line 0 and before its removal event is handled:
// the speed read of line 1 is held by the stand-in's latch while the device
// goes and the event waits. The line is answered with the read's status, the
// worker ends and homes, and the removal is answered when it comes.
TEST_F(I1iO3ControllerTest, UnpluggedBetweenTwoLinesTheNextLineAnswers107)
{
    auto controller = Make("chart 2;timescale 0;corners", 2);
    CapturedOutput output;
    Teach(*controller);
    // Line 0 reads the speed in two steps; the third read is line 1's.
    I1PRO3SIM_HoldCall("GetOption", "I1PRO3T_ScanSpeed", 3);
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    ASSERT_EQ(I1PRO3SIM_WaitHeld(20000), 0);
    I1PRO3SIM_HoldEvents(1);
    I1PRO3SIM_Unplug(standin::DeviceHandle(0));
    I1PRO3SIM_Release();
    ASSERT_TRUE(WaitUntil([] { return standin::StateInt("calls:MoveToHomePosition") > 0; }));
    // The worker is done before the removal event is let go.
    I1PRO3SIM_HoldEvents(0);
    standin::WaitIdle();
    EXPECT_EQ(output.Lines(),
              Joined(kTeaching, {"0,StartScan,1", "0,ScanLineResult,0,1,1",
                                 "107,ScanLineResult,1,1,0", "107,DisconnectDevice"}));
    EXPECT_EQ(standin::StateInt("calls:Scan"), 1);
    EXPECT_EQ(standin::StateInt("open"), 0);
    EXPECT_FALSE(controller->PendingFatalError());
}

// Whatever status the speed read fails with is the line's answer, translated;
// the worker ends there and sends the head home.
TEST_F(I1iO3ControllerTest, AFailedSpeedReadIsTheLinesAnswer)
{
    const struct {
        const char* fault;
        std::string answer;
    } cases[] = {
        {"fail GetOption:I1PRO3T_ScanSpeed 12 1", "107,ScanLineResult,0,1,0"},
        {"fail GetOption:I1PRO3T_ScanSpeed 11", "107,ScanLineResult,0,1,0"},
        {"fail GetOption:I1PRO3T_ScanSpeed 1", "99,ScanLineResult,0,1,0"},
    };
    for (const auto& c : cases) {
        auto controller = Make(std::string("chart 1;timescale 0;corners;") + c.fault, 1);
        CapturedOutput output;
        Teach(*controller);
        ASSERT_EQ(controller->Dispatch("StartScan"), 0);
        WaitForTheWorker();
        EXPECT_EQ(output.Lines(), Joined(kTeaching, {"0,StartScan,1", c.answer})) << c.fault;
        EXPECT_EQ(standin::StateInt("calls:Scan"), 0) << c.fault;
        EXPECT_FALSE(controller->PendingFatalError()) << c.fault;
        fatal = std::promise<std::exception_ptr>();
    }
}

TEST_F(I1iO3ControllerTest, EndDuringSpotReadingsBooksTheLineWith105)
{
    auto controller = Make("chart 1;timescale 1;spot 300;scanfail 1;corners", 1);
    CapturedOutput output;
    Teach(*controller);
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    ASSERT_TRUE(WaitUntil([] { return standin::StateInt("calls:TriggerMeasurement") > 0; }));
    // End is answered while the line is still open, so its answer stands before the line's. The
    // cut-off line is then booked with 105 and a final 0, meaning not accepted.
    EXPECT_EQ(controller->Dispatch("End"), 0);
    WaitForTheWorker();
    EXPECT_EQ(output.Lines(),
              Joined(kTeaching, {"0,StartScan,1", "0,End", "105,ScanLineResult,0,1,0"}));
    EXPECT_EQ(standin::State("head"), "0.00,0.00");
}

TEST_F(I1iO3ControllerTest, RemovalIsAnswered107)
{
    // The device is pulled without any teaching or scan, so only the opening and the removal are
    // answered.
    auto controller = Make("chart 1;timescale 0;unplug", 1);
    CapturedOutput output;
    ASSERT_EQ(controller->Dispatch("OpenDevice"), 0);
    standin::WaitIdle();
    EXPECT_EQ(output.Lines(), (std::vector<std::string>{"0,OpenDevice", "107,DisconnectDevice"}));
}

// --- moments held by the stand-in's latch (run under ThreadSanitizer) -----------------------

// Removal while the worker is inside a scan: the library's event thread is
// not kept waiting for the worker (the delivery ends while the scan is still
// held); the line is answered with the device gone, then the removal.
TEST_F(I1iO3ControllerTest, RemovalDuringAScanDoesNotHoldTheLibrarysThread)
{
    auto controller = Make("chart 2;timescale 0;corners", 2);
    CapturedOutput output;
    Teach(*controller);
    I1PRO3SIM_HoldCall("Scan", "", 1);
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    ASSERT_EQ(I1PRO3SIM_WaitHeld(20000), 0);
    I1PRO3SIM_Unplug(standin::DeviceHandle(0));
    const int delivered = I1PRO3SIM_WaitIdle(5000);
    I1PRO3SIM_Release();
    EXPECT_EQ(delivered, 0) << "the removal's delivery waited for the worker";
    ASSERT_TRUE(WaitUntil([] { return standin::StateInt("open") == 0; }));
    standin::WaitIdle();
    controller.reset();
    EXPECT_EQ(output.Lines(), Joined(kTeaching, {"0,StartScan,1", "107,ScanLineResult,0,1,0",
                                                 "107,DisconnectDevice"}));
}

// End while the worker is inside the scan of line 0: that line is still
// booked, the worker ends and homes.
TEST_F(I1iO3ControllerTest, EndDuringAScanBooksThatLineAndEnds)
{
    auto controller = Make("chart 2;timescale 0;corners", 2);
    CapturedOutput output;
    Teach(*controller);
    I1PRO3SIM_HoldCall("Scan", "", 1);
    ASSERT_EQ(controller->Dispatch("StartScan"), 0);
    ASSERT_EQ(I1PRO3SIM_WaitHeld(20000), 0);
    EXPECT_EQ(controller->Dispatch("End"), 0);
    I1PRO3SIM_Release();
    WaitForTheWorker();
    EXPECT_EQ(standin::StateInt("calls:Scan"), 1);
    EXPECT_EQ(output.Lines(),
              Joined(kTeaching, {"0,StartScan,1", "0,End", "0,ScanLineResult,0,1,1"}));
}

// --- threads at random moments (run under ThreadSanitizer) -----------------------------------

enum class Action { End, Exit, Removal, StartScanAgain };

class RandomMoments : public I1iO3ControllerTest, public ::testing::WithParamInterface<Action> {};

// Every answer line is whole and one of the known answers, and the accepted
// lines count up one by one.
void ExpectWellFormed(const std::vector<std::string>& lines)
{
    const std::regex known("0,(OpenDevice|StartMeasurePosition|StartScan,1|End|ScanPageResult,0)|"
                           "0,MeasurePositionResult,[123]|107,DisconnectDevice|"
                           "[0-9]+,ScanLineResult,[0-9],1,[01]|0,ScanComplete,.*");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, known)) << line;
    // Nothing is answered twice within one scan: each line number once, one
    // removal, one End.
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        if (line == "0,StartScan,1") {
            seen.clear();
            continue;
        }
        if (line.find("MeasurePositionResult") != std::string::npos)
            continue;
        const std::string key = line.find(",ScanLineResult,") != std::string::npos
                                    ? line.substr(line.find(",ScanLineResult,"))
                                    : line;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0) << line;
        seen.push_back(key);
    }
}

TEST_P(RandomMoments, TheWorkerStopsCleanly)
{
    // A fixed seed gives the same delays in every run, from 0 to 79 ms, though the threads may
    // still interleave differently.
    std::mt19937 random(20261221);
    for (int round = 0; round < 6; ++round) {
        const int delayMs = static_cast<int>(random() % 80);
        auto controller = Make("chart 2;timescale 0.05;corners", 2);
        CapturedOutput output;
        Teach(*controller);
        ASSERT_EQ(controller->Dispatch("StartScan"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        switch (GetParam()) {
        case Action::End:
            controller->Dispatch("End");
            WaitForTheWorker();
            break;
        case Action::Exit:
            controller->Dispatch("Exit");
            // No wait is needed here: the controller must have stopped running by the time Exit
            // returns.
            EXPECT_FALSE(controller->IsRunning());
            break;
        case Action::Removal:
            I1PRO3SIM_Unplug(standin::DeviceHandle(0));
            standin::WaitIdle();
            break;
        case Action::StartScanAgain:
            controller->Dispatch("StartScan");
            // Two homings are awaited, one for the scan that was cut off or finished and one for
            // the scan that replaced it.
            WaitForTheWorker(2);
            break;
        }
        // Destroyed while the capture is still in place and before the output is read, so no
        // thread of the controller can add an answer later. The device must then be closed.
        controller.reset();
        ExpectWellFormed(output.Lines());
        EXPECT_EQ(standin::StateInt("open"), 0);
        // Renewed for the next round, since an error in this one would have used up the promise.
        fatal = std::promise<std::exception_ptr>();
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, RandomMoments,
                         ::testing::Values(Action::End, Action::Exit, Action::Removal,
                                           Action::StartScanAgain));

} // namespace
