// The RM-40's controller with the simulated instrument and the chart library
// stand-in: whole charts into the CID, the answers of the requests, the line
// parameters the instrument is armed with, "page overflow" on the worker,
// and End, Exit, removal and destruction at random moments of a scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <regex>
#include <thread>

#include "Rm40Fixture.h"
#include "TestSupport.h"
#include "backends/rm40/BRM40State.h"
#include "backends/rm40/RM40Controller.h"
#include "traced/Exceptions.h"

using namespace testsupport;
using rm40test::Eventually;

namespace {

constexpr int kOnePage = 1;    // 2 lines of 3 patches
constexpr int kThreePages = 2; // 10 lines of 8 patches on each page
constexpr int kTenPatches = 3; // 2 pages of 5 lines of 10 patches

class ObservedController : public CRM40Controller {
public:
    using CRM40Controller::CRM40Controller;
    // The worker ends before this class's part goes: it calls in through
    // the object's virtual table.
    ~ObservedController() override { Exit(); }

    int PageIndex() const
    {
        const StateLock lock = LockState();
        return pageIndex_;
    }
    const CBRM40& Backend() const { return backend_; }
    bool ScanIsComplete() const { return ScanComplete(); }
    int AcceptedLinesTotal() const
    {
        const StateLock lock = LockState();
        return acceptedLinesTotal_;
    }
};

class RM40ControllerTest : public ::testing::Test {
protected:
    // The scenario is loaded before the controller is built, and the sink is set before the first
    // request, so an error raised by a request already has somewhere to go. The returned reference
    // is valid until controller is reset.
    ObservedController& Start(const std::string& scenario, int chart, int model = 101)
    {
        instrument.Load("chart " + std::to_string(chart) + ";" + scenario);
        controller = std::make_unique<ObservedController>(Params(10, chart, model, work.Wide()));
        controller->SetFatalErrorSink([this](std::exception_ptr error) {
            std::lock_guard<std::mutex> hold(fatalMutex);
            fatal = error;
        });
        return *controller;
    }
    // Members are destroyed in reverse order, so fatal and fatalMutex would go before controller.
    // Ending the controller here keeps its sink from locking a mutex that is already gone.
    void TearDown() override { controller.reset(); }

    std::exception_ptr Fatal()
    {
        std::lock_guard<std::mutex> hold(fatalMutex);
        return fatal;
    }

    // Declared first and so destroyed last: the fast clock stays installed until everything that
    // may wait on it has gone.
    rm40test::FastClock clock;
    rm40test::Instrument instrument;
    TempFolder work;
    std::unique_ptr<ObservedController> controller;
    std::mutex fatalMutex;
    std::exception_ptr fatal;
};

std::vector<std::string> ScanAnswers(int linesPerPage, int pages)
{
    std::vector<std::string> out{"0,StartScan"};
    int total = 0;
    for (int page = 0; page < pages; ++page) {
        for (int line = 0; line < linesPerPage; ++line)
            out.push_back("0,ScanLineResult," + std::to_string(total++) + ",1,1");
        out.push_back("0,ScanPageResult," + std::to_string(page));
    }
    return out;
}

// The output must be captured before the first request, as the comparison starts with the answer
// to OpenDevice. A failed ASSERT leaves only this function, so the calling test still runs its own
// checks.
void ExpectWholeChart(ObservedController& rm40, rm40test::Instrument& instrument,
                      CapturedOutput& output, int linesPerPage, int pages)
{
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_EQ(rm40.Dispatch("Calibration"), 0);
    ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
    ASSERT_TRUE(instrument.WaitOperator(60000));
    std::vector<std::string> lines;
    // The worker writes the answers, so they are read again until the completion line is the last.
    // The list checked below is the one that met the condition.
    ASSERT_TRUE(Eventually([&] {
        lines = output.Lines();
        return !lines.empty() && lines.back().rfind("0,ScanComplete,", 0) == 0;
    }));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("0,ScanComplete,.*cid[0-9]+\\.dat")))
        << lines.back();
    // The CID's file name differs from run to run. Its line is checked by pattern above and
    // removed, so the rest can be compared exactly.
    lines.pop_back();
    std::vector<std::string> expected{"0,OpenDevice", "0,Calibration"};
    for (const std::string& answer : ScanAnswers(linesPerPage, pages))
        expected.push_back(answer);
    EXPECT_EQ(lines, expected);
}

TEST_F(RM40ControllerTest, WholeChartOfThreePages)
{
    CapturedOutput output;
    ObservedController& rm40 = Start("react 5;all", kThreePages);
    ExpectWholeChart(rm40, instrument, output, 10, 3);
    // Pages count from 0, so 3 is one past the last page: the third page was closed as well.
    EXPECT_EQ(rm40.PageIndex(), 3);
    EXPECT_EQ(instrument.State("lines"), 30);
    // Every page starts again at the table's first line.
    std::vector<int> numbers;
    // The frame ends with the line number, low byte first: 0A 00 reads as 10.
    for (const auto& mode : instrument.LineModes())
        numbers.push_back(mode[mode.size() - 2] | mode[mode.size() - 1] << 8);
    std::vector<int> expected;
    for (int page = 0; page < 3; ++page)
        for (int line = 1; line <= 10; ++line)
            expected.push_back(line);
    EXPECT_EQ(numbers, expected);
}

TEST_F(RM40ControllerTest, TriggerAtOnceAfterEveryArming)
{
    CapturedOutput output;
    ObservedController& rm40 = Start("react 0;reply 10;all", kOnePage);
    ExpectWholeChart(rm40, instrument, output, 2, 1);
}

TEST_F(RM40ControllerTest, LineOfTenPatchesCarriesTheTableLineTwice)
{
    ObservedController& rm40 = Start("trigger", kTenPatches, 142);
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
    ASSERT_TRUE(instrument.WaitOperator(20000));
    const auto mode = instrument.LineModes().at(0);
    // ... 0A 01 count, 0D 01 00, 0E length, the floats, 0F 02 line.
    const std::size_t colours = mode.size() - 4 - std::size_t{10} * 12;
    ASSERT_EQ(mode[colours - 6], 10);
    ASSERT_EQ(mode[colours - 1], 120);
    auto floatAt = [&](std::size_t patch, std::size_t c) {
        float value = 0;
        std::memcpy(&value, &mode[colours + patch * 12 + c * 4], 4);
        return value;
    };
    const ReferenceLine table = rm40.GetReferenceColours(0);
    for (std::size_t patch = 0; patch < 10; ++patch)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(floatAt(patch, c), static_cast<float>(100.0 * table[patch % 8][c]))
                << patch;
    EXPECT_EQ(rm40.GetReferenceColours(0), ReferenceTableOf(142)[0]);
    EXPECT_EQ(rm40.GetReferenceColours(12), ReferenceTableOf(142)[2]);
}

TEST_F(RM40ControllerTest, RequestAnswers)
{
    CapturedOutput output;
    ObservedController& rm40 = Start("nodevices", kOnePage);
    EXPECT_EQ(rm40.Dispatch("OpenDevice"), 107);
    EXPECT_EQ(rm40.Dispatch("StartMeasurePosition"), 7);
    EXPECT_EQ(rm40.Dispatch("End"), 0);
    EXPECT_EQ(rm40.Dispatch("Exit"), 0);
    EXPECT_FALSE(rm40.IsRunning());
    // Exit returns 0 but writes no answer, so End's is the last line. The failed OpenDevice does
    // not stop later requests from being answered.
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"107,OpenDevice", "7,StartMeasurePosition", "0,End"}));
}

// Without a CID (the chart library fails, or the file cannot be written)
// the scan still ends with its last page: a trigger after it measures
// nothing, and the host can start the scan again.
TEST_F(RM40ControllerTest, LastPageDisarmsWhateverTheCidStepAnswered)
{
    ScopedFaults faults("TSKG_GenerateCidBinary=5");
    CapturedOutput output;
    // Two presses: the second line's outcome is a refusal (no CID), and
    // nothing presses again after the scan is started anew.
    ObservedController& rm40 = Start("trigger;trigger", kOnePage);
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
    // The booking holds the state lock from the page's end to the disarming.
    ASSERT_TRUE(Eventually([&] { return rm40.ScanIsComplete(); }));
    EXPECT_FALSE(BRM40State::IsArmed(rm40.Backend()));
    ASSERT_TRUE(instrument.WaitOperator(60000));
    EXPECT_EQ(instrument.LineModes().size(), 2u);
    const std::vector<std::string> scan{"0,OpenDevice",           "0,StartScan",
                                        "0,ScanLineResult,0,1,1", "0,ScanLineResult,1,1,1",
                                        "0,ScanPageResult,0",     "108,ScanComplete,"};
    EXPECT_EQ(output.Lines(), scan);

    // StartScan waits for the last line's worker.
    ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
    EXPECT_EQ(Fatal(), nullptr);
    EXPECT_TRUE(BRM40State::IsArmed(rm40.Backend()));
    EXPECT_EQ(rm40.PageIndex(), 0);
    const auto modes = instrument.LineModes();
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes.back()[modes.back().size() - 2], 1); // line 1 of the chart again
}

// The requests the instrument received from the first line mode on, by
// kind: "line", "prepare" and "calibrate-mode" for the three modes.
std::vector<std::string> RequestsFromTheScan(rm40test::Instrument& instrument)
{
    std::vector<std::string> out;
    for (const auto& frame : instrument.Requests()) {
        std::string name = "other";
        switch (frame.size() > 2 ? frame[2] : 0) {
        case 0x01:
            name = "measure";
            break;
        case 0x05:
            name = "result";
            break;
        case 0x0B:
            name = "status";
            break;
        case 0x0C:
            name = "calibrate";
            break;
        case 0x1C:
            name = "notify";
            break;
        case 0x1A:
            name = frame.size() > 10 && frame[10] == 5   ? "line"
                   : frame.size() > 10 && frame[10] == 1 ? "prepare"
                                                         : "calibrate-mode";
            break;
        default:
            break;
        }
        if (name == "line" || !out.empty())
            out.push_back(name);
    }
    return out;
}

// The instrument, armed for line 1, is calibrated before its trigger: the
// line is armed again after the calibration's modes, and its trigger is
// measured in the line's mode.
TEST_F(RM40ControllerTest, CalibrationWhileALineIsArmedArmsTheLineAgain)
{
    CapturedOutput output;
    ObservedController& rm40 = Start("pause 0", kOnePage);
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
    ASSERT_EQ(rm40.Dispatch("Calibration"), 0);
    ASSERT_TRUE(instrument.SendEvent(0xC2));
    ASSERT_TRUE(Eventually(
        [&] { return rm40.AcceptedLinesTotal() == 1 && BRM40State::IsReady(rm40.Backend()); }));
    EXPECT_EQ(RequestsFromTheScan(instrument),
              (std::vector<std::string>{"line", "prepare", "calibrate-mode", "calibrate", "status",
                                        "line", "measure", "result", "result", "notify", "line"}));
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,OpenDevice", "0,StartScan", "0,Calibration",
                                        "0,ScanLineResult,0,1,1"}));
}

// Calibration asked while the worker arms the next line (its reply held):
// the calibration's first request waits for that exchange, and for the
// worker's whole step; the line is armed again after it.
TEST_F(RM40ControllerTest, CalibrationWhileTheWorkerArmsTheNextLine)
{
    CapturedOutput output;
    ObservedController& rm40 = Start("pause 0", kOnePage);
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
    ASSERT_TRUE(instrument.Hold("mode"));
    ASSERT_TRUE(instrument.SendEvent(0xC2));
    ASSERT_TRUE(instrument.WaitHeld(20000)); // line 2 being armed
    std::thread request([&] { EXPECT_EQ(rm40.Dispatch("Calibration"), 0); });
    // A calibration request sent now would be a fault; none is sent however
    // long this waits.
    EXPECT_FALSE(Eventually(
        [&] {
            const auto requests = RequestsFromTheScan(instrument);
            return std::find(requests.begin(), requests.end(), "prepare") != requests.end();
        },
        300));
    instrument.Release();
    request.join();
    EXPECT_TRUE(BRM40State::IsReady(rm40.Backend()));
    EXPECT_EQ(
        RequestsFromTheScan(instrument),
        (std::vector<std::string>{"line", "measure", "result", "result", "notify", "line",
                                  "prepare", "calibrate-mode", "calibrate", "status", "line"}));
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,OpenDevice", "0,StartScan", "0,ScanLineResult,0,1,1",
                                        "0,Calibration"}));
}

// A trigger that arrives ahead of the reply to the first line's mode, inside
// StartScan's exchange: the line is measured once, after "StartScan".
TEST_F(RM40ControllerTest, TriggerInsideTheArmingExchange)
{
    CapturedOutput output;
    ObservedController& rm40 = Start("pause 0", kOnePage);
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_TRUE(instrument.Hold("mode"));
    std::thread request([&] { EXPECT_EQ(rm40.Dispatch("StartScan"), 0); });
    ASSERT_TRUE(instrument.WaitHeld(20000));
    ASSERT_TRUE(instrument.SendEvent(0xC2));
    instrument.Release();
    request.join();
    ASSERT_TRUE(Eventually(
        [&] { return rm40.AcceptedLinesTotal() == 1 && BRM40State::IsReady(rm40.Backend()); }));
    EXPECT_EQ(RequestsFromTheScan(instrument),
              (std::vector<std::string>{"line", "measure", "result", "result", "notify", "line"}));
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,OpenDevice", "0,StartScan", "0,ScanLineResult,0,1,1"}));
}

// The instrument's removal event arrives ahead of the calibration's reply,
// on the thread that runs the exchange: the host hears of it, the waiting
// calibration ends with 107, and the next one talks to the instrument.
TEST_F(RM40ControllerTest, RemovalInsideTheCalibrationExchange)
{
    CapturedOutput output;
    ObservedController& rm40 = Start("noevent C3 1;pause 0", kOnePage);
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_TRUE(instrument.Hold("calibrate"));
    std::thread request([&] { EXPECT_EQ(rm40.Dispatch("Calibration"), 107); });
    ASSERT_TRUE(instrument.WaitHeld(20000));
    ASSERT_TRUE(instrument.SendEvent(0xA0));
    instrument.Release();
    request.join();
    EXPECT_EQ(instrument.State("ahead"), 1);
    EXPECT_EQ(rm40.Dispatch("Calibration"), 0);
    EXPECT_EQ(output.Lines(), (std::vector<std::string>{"0,OpenDevice", "107,DisconnectDevice",
                                                        "107,Calibration", "0,Calibration"}));
}

// The answers of a scan cut short at any moment: each line of a known form,
// none twice, the accepted lines numbered on from 0 and each page once.
void ExpectAnswersOfAScan(const std::vector<std::string>& lines)
{
    static const std::regex form(
        "0,OpenDevice|0,StartScan|0,End|107,DisconnectDevice|"
        "0,ScanLineResult,[0-9]+,1,1|[1-9][0-9]*,ScanLineResult,[0-9]+,1,0|"
        "0,ScanPageResult,[0-9]+|0,ScanComplete,.*cid[0-9]+\\.dat");
    std::vector<std::string> seen;
    int nextAccepted = 0;
    int nextPage = 0;
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, form)) << line;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), line), 0) << "answered twice: " << line;
        seen.push_back(line);
        std::smatch number;
        if (std::regex_match(line, number, std::regex("0,ScanLineResult,([0-9]+),1,1"))) {
            EXPECT_EQ(std::stoi(number[1]), nextAccepted++) << line;
        }
        if (std::regex_match(line, number, std::regex("0,ScanPageResult,([0-9]+)"))) {
            EXPECT_EQ(std::stoi(number[1]), nextPage++) << line;
        }
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0,OpenDevice");
    EXPECT_EQ(lines[1], "0,StartScan");
}

// Requests and the instrument's removal at random moments of a scan, and
// the controller taken apart at any moment: nothing hangs, nothing races,
// every answer is whole and given once.
TEST_F(RM40ControllerTest, EndExitRemovalAndDestructionAtRandomMoments)
{
    std::mt19937 chance(40);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const bool unplug = round % 4 == 3;
        std::string plan = "react 2;measure 5;reply 1;";
        plan += unplug ? "trigger;trigger;unplug" : "all";
        CapturedOutput output;
        ObservedController& rm40 = Start(plan, kThreePages);
        ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
        ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(chance() % 200));
        switch (round % 3) {
        case 0:
            rm40.Dispatch("End");
            break;
        case 1:
            rm40.Dispatch("Exit");
            break;
        default:
            break; // destroyed while it measures
        }
        controller.reset();
        EXPECT_EQ(Fatal(), nullptr);
        ExpectAnswersOfAScan(output.Lines());
    }
}

} // namespace
