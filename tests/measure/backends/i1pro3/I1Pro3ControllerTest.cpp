// The hand-held controller with the instrument stand-in and the chart
// library stand-in: whole charts booked from the library's thread, the page
// change, passes after the last page, removal and Exit.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <future>
#include <regex>
#include <thread>

#include "StandInFixture.h"
#include "TestSupport.h"
#include "backends/i1pro3/I1Pro3Controller.h"
#include "corvid/String.h"

using namespace testsupport;

namespace {

class I1Pro3ControllerTest : public ::testing::Test {
protected:
    // The controller is a local of the test body and already destroyed here; the empty world keeps
    // this scenario from reaching the next test.
    void TearDown() override { I1PRO3SIM_Load("nodevices"); }

    std::unique_ptr<Ci1Pro3Controller> Make(const std::string& scenario, int chartNumber)
    {
        standin::Load(scenario);
        auto controller =
            std::make_unique<Ci1Pro3Controller>(Params(8, chartNumber, 101, work.Wide()));
        // A promise takes one value, so a second fatal error in the same test would throw
        // std::future_error here.
        controller->SetFatalErrorSink([this](std::exception_ptr error) { fatal.set_value(error); });
        return controller;
    }

    // The answers of a scan from OpenDevice to ScanComplete.
    static std::vector<std::string> WholeScan(const std::vector<int>& linesPerPage)
    {
        std::vector<std::string> lines = {"0,OpenDevice", "0,Calibration", "0,StartScan,1"};
        int total = 0;
        for (std::size_t page = 0; page < linesPerPage.size(); ++page) {
            for (int i = 0; i < linesPerPage[page]; ++i)
                lines.push_back("0,ScanLineResult," + std::to_string(total++) + ",1,1");
            lines.push_back("0,ScanPageResult," + std::to_string(page));
        }
        return lines;
    }

    void Measure(Ci1Pro3Controller& controller)
    {
        EXPECT_EQ(controller.Dispatch("OpenDevice"), 0);
        EXPECT_EQ(controller.Dispatch("Calibration"), 0);
        EXPECT_EQ(controller.Dispatch("StartScan"), 0);
        // The lines arrive after StartScan has returned; without this wait the output would be
        // read while it still grows.
        standin::WaitIdle();
    }

    TempFolder work;
    std::promise<std::exception_ptr> fatal;
};

TEST_F(I1Pro3ControllerTest, ThreePageChartEndsInTheCidFile)
{
    auto controller = Make("chart 2\nall", 2);
    CapturedOutput output;
    Measure(*controller);
    std::vector<std::string> lines = output.Lines();
    ASSERT_FALSE(lines.empty());
    std::string complete = lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, WholeScan({10, 10, 10}));
    std::smatch match;
    // The match holds iterators into the string, so it must be a named one that outlives the
    // match. Group 1 is the path read below.
    ASSERT_TRUE(std::regex_match(complete, match, std::regex("0,ScanComplete,(.+cid[0-9]+\\.dat)")))
        << complete;
    EXPECT_EQ(ReadBytes(corvid::String::FromEncoded(match[1]).Wide()).size(), 2936u);
    EXPECT_EQ(standin::State("position"), "done");
    EXPECT_EQ(standin::State("indicator"), "IndicatorLedSucceeded");
}

TEST_F(I1Pro3ControllerTest, TwoPageChartAnswersEachPage)
{
    auto controller = Make("chart 3\nall", 3);
    CapturedOutput output;
    Measure(*controller);
    std::vector<std::string> lines = output.Lines();
    // 3 opening answers, 10 lines and 2 pages make 15, plus ScanComplete; the check also keeps
    // pop_back off an empty vector.
    ASSERT_EQ(lines.size(), WholeScan({5, 5}).size() + 1);
    lines.pop_back();
    EXPECT_EQ(lines, WholeScan({5, 5}));
}

TEST_F(I1Pro3ControllerTest, WrongLineIsRefusedThenAccepted)
{
    auto controller = Make("chart 1\nwrong\nall", 1);
    CapturedOutput output;
    Measure(*controller);
    std::vector<std::string> lines = output.Lines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], "104,ScanLineResult,0,1,0");
    EXPECT_EQ(lines[4], "0,ScanLineResult,0,1,1");
    EXPECT_EQ(lines[5], "0,ScanLineResult,1,1,1");
    EXPECT_EQ(lines[6], "0,ScanPageResult,0");
}

// The host starts the scan again and again while the operator keeps passing
// lines (every line rated right, so the counts move): every answer must fit
// the scan whose StartScan answer came last. A line of the new scan booked
// before that answer, or one of the old scan counted after it, breaks the
// sequence.
TEST_F(I1Pro3ControllerTest, StartScanDuringPassesRestartsTheCountsAfterItsAnswer)
{
    ScopedFaults everyLineRight("verdict=1");
    std::string scenario = "chart 2\nreact 0\n";
    constexpr int kPasses = 300;
    for (int i = 0; i < kPasses; ++i)
        scenario += "pass\n";
    auto controller = Make(scenario, 2);
    CapturedOutput output;
    ASSERT_EQ(controller->Dispatch("OpenDevice"), 0);
    ASSERT_EQ(controller->Dispatch("Calibration"), 0);
    int starts = 0;
    // The cap on starts ends the loop even if the passes stop coming.
    for (; starts < 20000 && standin::StateInt("passes") < kPasses; ++starts) {
        EXPECT_EQ(controller->Dispatch("StartScan"), 0);
        // Waits of 0, 50 and 100 microseconds in turn let the restart fall at different moments of
        // a pass.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (starts % 3)));
    }
    standin::WaitIdle();
    // With the controller gone, nothing can add answers while the lines are checked.
    controller.reset();
    const std::regex lineResult("(-?[0-9]+),ScanLineResult,([0-9]+),1,([01])");
    const std::regex pageResult("0,ScanPageResult,([0-9]+)");
    int answered = 0;
    int total = 0;
    int page = 0;
    int accepted = 0;
    for (const std::string& line : output.Lines()) {
        std::smatch match;
        if (line == "0,StartScan,1") {
            ++answered;
            total = page = 0;
        } else if (std::regex_match(line, match, lineResult)) {
            ASSERT_GT(answered, 0) << line << " before the first StartScan answer";
            EXPECT_EQ(std::stoi(match[2]), total) << line << " after StartScan answer " << answered;
            if (match[3] == "1") {
                ++total;
                ++accepted;
            }
        } else if (std::regex_match(line, match, pageResult)) {
            EXPECT_EQ(std::stoi(match[1]), page++) << line;
        } else {
            // A complete chart between two restarts is allowed, but only with code 0.
            EXPECT_TRUE(line == "0,OpenDevice" || line == "0,Calibration" ||
                        line.rfind("0,ScanComplete,", 0) == 0)
                << line;
        }
    }
    EXPECT_EQ(answered, starts);
    // Without an accepted line the sequence checks above would pass without having tested
    // anything.
    EXPECT_GT(accepted, 0) << "no pass arrived during the restarts";
}

// An extra swipe after the last page: no answer, no error, and the light
// shows success.
TEST_F(I1Pro3ControllerTest, PassAfterTheLastPageIsIgnored)
{
    auto controller = Make("chart 1\nall\nextra", 1);
    CapturedOutput output;
    testing::internal::CaptureStderr();
    Measure(*controller);
    const std::string log = testing::internal::GetCapturedStderr();
    // Two passes for the chart's lines and the extra one: it did reach the controller's side.
    EXPECT_EQ(standin::StateInt("passes"), 3);
    EXPECT_NE(log.find("pass after the completed scan ignored"), std::string::npos) << log;
    EXPECT_EQ(controller->PendingFatalError(), nullptr);
    EXPECT_EQ(standin::State("indicator"), "IndicatorLedSucceeded");
    std::vector<std::string> lines = output.Lines();
    ASSERT_EQ(lines.size(), WholeScan({2}).size() + 1);
    EXPECT_EQ(lines.back().rfind("0,ScanComplete,", 0), 0u) << lines.back();
}

// The CID fails on the last line, the light shows failure and the operator
// measures that line again: the scan is over all the same.
TEST_F(I1Pro3ControllerTest, RemeasureAfterAFailedScanCompleteIsIgnored)
{
    ScopedFaults faults("TSKG_GenerateCidBinary=6");
    auto controller = Make("chart 1\nall", 1);
    CapturedOutput output;
    Measure(*controller);
    // The scenario asks for no extra pass; the third is the repeated last line.
    EXPECT_EQ(standin::StateInt("passes"), 3);
    EXPECT_EQ(controller->PendingFatalError(), nullptr);
    std::vector<std::string> expected = WholeScan({2});
    // The failed file leaves the path empty, and this stays the last answer although another pass
    // follows it.
    expected.push_back("108,ScanComplete,");
    EXPECT_EQ(output.Lines(), expected);
    EXPECT_EQ(standin::State("position"), "done");
}

TEST_F(I1Pro3ControllerTest, UnpluggedDeviceIsAnswered)
{
    auto controller = Make("unplug", 1);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("OpenDevice"), 0);
    standin::WaitIdle();
    // The second answer belongs to no command: the removal itself causes it.
    EXPECT_EQ(output.Lines(), (std::vector<std::string>{"0,OpenDevice", "107,DisconnectDevice"}));
    EXPECT_EQ(standin::StateInt("open"), 0);
}

TEST_F(I1Pro3ControllerTest, ExitClosesTheDeviceAndEndDisarms)
{
    auto controller = Make("chart 1\nstop", 1);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("OpenDevice"), 0);
    EXPECT_EQ(controller->Dispatch("End"), 0);
    // End leaves the device open; Exit closes it and prints no answer of its own.
    EXPECT_EQ(standin::StateInt("open"), 1);
    EXPECT_EQ(controller->Dispatch("Exit"), 0);
    EXPECT_FALSE(controller->IsRunning());
    EXPECT_EQ(standin::StateInt("open"), 0);
    EXPECT_EQ(output.Lines(), (std::vector<std::string>{"0,OpenDevice", "0,End"}));
    EXPECT_EQ(controller->Dispatch("StartMeasurePosition"), 7);
}

} // namespace
