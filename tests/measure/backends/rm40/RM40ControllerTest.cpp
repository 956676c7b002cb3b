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
    int AcceptedLinesTotal() const
    {
        const StateLock lock = LockState();
        return acceptedLinesTotal_;
    }
};

class RM40ControllerTest : public ::testing::Test {
protected:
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
    void TearDown() override { controller.reset(); }

    std::exception_ptr Fatal()
    {
        std::lock_guard<std::mutex> hold(fatalMutex);
        return fatal;
    }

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

void ExpectWholeChart(ObservedController& rm40, rm40test::Instrument& instrument,
                      CapturedOutput& output, int linesPerPage, int pages)
{
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_EQ(rm40.Dispatch("Calibration"), 0);
    ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
    ASSERT_TRUE(instrument.WaitOperator(60000));
    std::vector<std::string> lines;
    ASSERT_TRUE(Eventually([&] {
        lines = output.Lines();
        return !lines.empty() && lines.back().rfind("0,ScanComplete,", 0) == 0;
    }));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("0,ScanComplete,.*cid[0-9]+\\.dat")))
        << lines.back();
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
    EXPECT_EQ(rm40.PageIndex(), 3);
    EXPECT_EQ(instrument.State("lines"), 30);
    // Every page starts again at the table's first line.
    std::vector<int> numbers;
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
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"107,OpenDevice", "7,StartMeasurePosition", "0,End"}));
}

TEST_F(RM40ControllerTest, LinePastTheLastPageGoesToTheRequestThread)
{
    // Without a CID the scan stays armed; the next trigger's line has no
    // page left.
    ScopedFaults faults("TSKG_GenerateCidBinary=5");
    CapturedOutput output;
    ObservedController& rm40 = Start("all;event C2", kOnePage);
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
    ASSERT_TRUE(Eventually([&] { return Fatal() != nullptr; }));
    try {
        std::rethrow_exception(Fatal());
    } catch (const traced::logic_error& e) {
        EXPECT_STREQ(e.what(), "page overflow");
    }
    const auto lines = output.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "108,ScanComplete,"), lines.end());
}

// Requests and the instrument's removal at random moments of a scan, and
// the controller taken apart at any moment: nothing hangs, nothing races.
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
    }
}

} // namespace
