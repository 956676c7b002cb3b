// The reader's controller with the reader stand-in and the chart library
// stand-in: whole sheets read row by row into the CID, the StartScan
// answers, layouts that are missing, broken or do not fit the sheet, a lost
// reader, "page overflow" on the worker, and End and Exit at any moment.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <exception>
#include <future>
#include <random>
#include <regex>
#include <thread>

#include "ReaderFixture.h"
#include "TestSupport.h"
#include "backends/i1isis/ChartLayout.h"
#include "backends/i1isis/I1iSisController.h"
#include "corvid/Files.h"
#include "corvid/String.h"
#include "corvid/Text.h"
#include "platform/Process.h"

using namespace testsupport;

namespace {

constexpr int kChart1 = 1;   // 2 lines of 3 patches: 2 columns, 3 rows
constexpr int kChart4 = 4;   // 6 lines of 8 patches: 6 columns, 8 rows
constexpr int kNoLayout = 2; // a chart without a layout file
// Chart 8 has chart 1's patches and no layout file of its own: the tests
// give it one.
constexpr int kOwnLayout = 8;

// The result store, seen from a test.
class ObservedController : public Ci1iSisController {
public:
    using Ci1iSisController::Ci1iSisController;
    // The worker ends before this class's part goes: it calls in through
    // the object's virtual table.
    ~ObservedController() override { Exit(); }

    std::size_t Stored() const
    {
        const StateLock lock = LockState();
        return results_.Size();
    }
};

// A layout file for chart 8 while it lives.
class ScopedLayout {
public:
    explicit ScopedLayout(const std::string& text) : path_(ChartLayoutPath(kOwnLayout))
    {
        WriteBytes(path_, std::vector<unsigned char>(text.begin(), text.end()));
    }
    ~ScopedLayout() { platform::RemoveFile(path_); }

private:
    std::wstring path_;
};

const std::string kChart1Layout = "2\n3\n65.0\n12.5\n8.0\n65.0\n4.0\n6.0\n30.0\n2.5\n20.0\n";

class I1iSisControllerTest : public ::testing::Test {
protected:
    void TearDown() override { ISISSIM_Load("nofeed"); }

    std::unique_ptr<ObservedController> Make(const std::string& scenario, int chartNumber)
    {
        readerstandin::Load(scenario);
        auto controller =
            std::make_unique<ObservedController>(Params(7, chartNumber, 101, work.Wide()));
        controller->SetFatalErrorSink([this](std::exception_ptr error) { fatal.set_value(error); });
        return controller;
    }

    static void WaitForHome(int homes = 1)
    {
        for (int i = 0; i < 20000 && readerstandin::StateInt("homes") < homes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(readerstandin::StateInt("homes"), homes) << "the reader was never homed";
    }

    // The answers of a whole read up to its last page line.
    static std::vector<std::string> WholeRead(int rows, const std::string& feeds = "0,Feed")
    {
        std::vector<std::string> lines = {"0,StartScan"};
        for (const std::string& feed : corvid::Split(feeds, ';'))
            lines.push_back(feed);
        for (int row = 0; row < rows; ++row)
            lines.push_back("0,ScanLineResult," + std::to_string(row) + ",1,1");
        lines.push_back("0,ScanPageResult,0");
        return lines;
    }

    void ExpectWholeRead(std::vector<std::string> lines, int rows, std::size_t cidBytes,
                         const std::string& feeds = "0,Feed")
    {
        ASSERT_FALSE(lines.empty());
        const std::string complete = lines.back();
        lines.pop_back();
        EXPECT_EQ(lines, WholeRead(rows, feeds));
        std::smatch match;
        ASSERT_TRUE(
            std::regex_match(complete, match, std::regex("0,ScanComplete,(.+cid[0-9]+\\.dat)")))
            << complete;
        EXPECT_EQ(ReadBytes(corvid::String::FromEncoded(match[1]).Wide()).size(), cidBytes);
    }

    InstantClock clock;
    TempFolder work;
    std::promise<std::exception_ptr> fatal;
};

TEST_F(I1iSisControllerTest, OddRowCountReadsTheSheetIntoTheCid)
{
    auto controller = Make("feed 0", kChart1);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("OpenDevice"), 0);
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForHome();
    std::vector<std::string> lines = output.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "0,OpenDevice");
    lines.erase(lines.begin());
    ExpectWholeRead(lines, 3, 128);
    EXPECT_EQ(readerstandin::StateInt("calls:TriggerMeasurement"), 2);
    EXPECT_EQ(controller->Stored(), 0u); // the CID took them
}

TEST_F(I1iSisControllerTest, EvenRowCountReadsTheSheetIntoTheCid)
{
    auto controller = Make("chart 4;feed 0", kChart4);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForHome();
    ExpectWholeRead(output.Lines(), 8, 56 + 12 * 48);
    EXPECT_EQ(readerstandin::StateInt("calls:TriggerMeasurement"), 4);
}

TEST_F(I1iSisControllerTest, FailedPreScanIsAnsweredThroughFeedAndTriedAgain)
{
    auto controller = Make("feed 0;fail TriggerPreScan 4 1", kChart1);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForHome();
    ExpectWholeRead(output.Lines(), 3, 128, "108,Feed;0,Feed");
}

TEST_F(I1iSisControllerTest, StartScanAnswers)
{
    {
        auto controller = Make("feed 0", kNoLayout);
        CapturedOutput output;
        EXPECT_EQ(controller->Dispatch("StartScan"), 4);
        EXPECT_EQ(output.Lines(), std::vector<std::string>{"4,StartScan"});
    }
    {
        auto controller = Make("disconnected", kChart1);
        CapturedOutput output;
        EXPECT_EQ(controller->Dispatch("StartScan"), 107);
        EXPECT_EQ(output.Lines(),
                  (std::vector<std::string>{"107,DisconnectDevice", "107,StartScan"}));
    }
    {
        ScopedLayout shortLayout("2\n3\n65.0\n12.5\n8.0\n65.0\n4.0\n6.0\n30.0\n2.5\n");
        auto controller = Make("feed 0", kOwnLayout);
        CapturedOutput output;
        EXPECT_EQ(controller->Dispatch("StartScan"), 4);
        EXPECT_EQ(controller->Dispatch("Calibration"), 7);
        EXPECT_EQ(controller->Dispatch("StartMeasurePosition"), 7);
        EXPECT_EQ(output.Lines(), (std::vector<std::string>{"4,StartScan", "7,Calibration",
                                                            "7,StartMeasurePosition"}));
    }
    EXPECT_EQ(readerstandin::StateInt("homes"), 0);
}

TEST_F(I1iSisControllerTest, LayoutLineThatIsNoNumberTravelsToTheRequestLoop)
{
    ScopedLayout broken("2\nthree\n65.0\n12.5\n8.0\n65.0\n4.0\n6.0\n30.0\n2.5\n20.0\n");
    auto controller = Make("feed 0", kOwnLayout);
    CapturedOutput output;
    try {
        controller->Dispatch("StartScan");
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid stoul argument");
    }
    EXPECT_TRUE(output.Lines().empty());
}

TEST_F(I1iSisControllerTest, LayoutThatDoesNotFitReadsWrongPatchesAndStoresThem)
{
    // Patches twice as wide as printed: the first column reads line 1, the
    // second bare paper.
    ScopedLayout wide("2\n3\n65.0\n25.0\n8.0\n65.0\n4.0\n6.0\n30.0\n2.5\n20.0\n");
    auto controller = Make("feed 0", kOwnLayout);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForHome();
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,StartScan", "0,Feed", "103,ScanLineResult,0,1,0"}));
    // Stored before the check, refused all the same.
    EXPECT_EQ(controller->Stored(), 2u);
}

TEST_F(I1iSisControllerTest, RowPastTheLastPageIsHandedToTheRequestThread)
{
    ScopedLayout longer("2\n4\n65.0\n12.5\n8.0\n65.0\n4.0\n6.0\n30.0\n2.5\n20.0\n");
    auto controller = Make("feed 0", kOwnLayout);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    auto future = fatal.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    try {
        std::rethrow_exception(future.get());
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "page overflow");
    }
    WaitForHome();
    const std::vector<std::string> lines = output.Lines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines.back().rfind("0,ScanComplete,", 0), 0u) << lines.back();
}

TEST_F(I1iSisControllerTest, ReaderLostDuringTheReadIsAnsweredAsDisconnection)
{
    // Row 1's first spectrum finds the reader gone.
    auto controller = Make("feed 0;lose GetSpectrum 3", kChart1);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForHome();
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,StartScan", "0,Feed", "0,ScanLineResult,0,1,1",
                                        "107,ScanLineResult,1,1,0", "107,DisconnectDevice"}));
}

TEST_F(I1iSisControllerTest, EndWhileWaitingForTheSheetHomesWithoutAnAnswer)
{
    auto controller = Make("nofeed", kChart1);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    EXPECT_EQ(controller->Dispatch("End"), 0);
    WaitForHome();
    EXPECT_EQ(controller->Dispatch("Exit"), 0);
    EXPECT_FALSE(controller->IsRunning());
    EXPECT_EQ(output.Lines(), (std::vector<std::string>{"0,StartScan", "0,End"}));
}

TEST_F(I1iSisControllerTest, EveryStartScanReadsFromPageZero)
{
    auto controller = Make("feed 0", kChart1);
    CapturedOutput output;
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForHome(1);
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    WaitForHome(2);
    std::vector<std::string> lines = output.Lines();
    ASSERT_EQ(lines.size(), 14u);
    const std::vector<std::string> second(lines.begin() + 7, lines.end());
    ExpectWholeRead(std::vector<std::string>(lines.begin(), lines.begin() + 7), 3, 128);
    ExpectWholeRead(second, 3, 128);
}

// --- moments held by the stand-in's latch (run under ThreadSanitizer) -----------------------

// End while the worker's first trigger is held: the two rows of that pass
// are still booked, then the reader is homed and nothing more comes.
TEST_F(I1iSisControllerTest, EndDuringAPassBooksThatPassAndHomes)
{
    auto controller = Make("chart 4;feed 0;noise 0", kChart4);
    CapturedOutput output;
    ISISSIM_HoldCall("TriggerMeasurement", "", 1);
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    ASSERT_EQ(ISISSIM_WaitHeld(20000), 0);
    EXPECT_EQ(controller->Dispatch("End"), 0);
    ISISSIM_Release();
    WaitForHome();
    EXPECT_EQ(readerstandin::StateInt("calls:TriggerMeasurement"), 1);
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,StartScan", "0,Feed", "0,End", "0,ScanLineResult,0,1,1",
                                        "0,ScanLineResult,1,1,1"}));
}

// The reader lost while the worker's second trigger is held: that pass is
// answered with the loss, then the disconnection, once each.
TEST_F(I1iSisControllerTest, ReaderLostDuringAPassIsAnsweredOnce)
{
    auto controller = Make("chart 4;feed 0;noise 0", kChart4);
    CapturedOutput output;
    ISISSIM_HoldCall("TriggerMeasurement", "", 2);
    EXPECT_EQ(controller->Dispatch("StartScan"), 0);
    ASSERT_EQ(ISISSIM_WaitHeld(20000), 0);
    ISISSIM_Disconnect();
    ISISSIM_Release();
    WaitForHome();
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,StartScan", "0,Feed", "0,ScanLineResult,0,1,1",
                                        "0,ScanLineResult,1,1,1", "107,ScanLineResult,2,1,0",
                                        "107,DisconnectDevice"}));
}

// Every answer line of a read is one of the known answers, and nothing is
// answered twice within one read.
void ExpectWellFormedRead(const std::vector<std::string>& lines)
{
    const std::regex known("0,(StartScan|End|Feed|ScanPageResult,0)|107,DisconnectDevice|"
                           "[0-9]+,ScanLineResult,[0-9],1,[01]|0,ScanComplete,.*");
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, known)) << line;
        if (line == "0,StartScan") {
            seen.clear();
            continue;
        }
        const std::size_t at = line.find(",ScanLineResult,");
        const std::string key = at != std::string::npos ? line.substr(at) : line;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0) << line;
        seen.push_back(key);
    }
}

// End, Exit, a new StartScan and destruction at random moments of a read,
// for ThreadSanitizer: the worker books rows while requests run.
TEST_F(I1iSisControllerTest, RequestsAtRandomMomentsOfARead)
{
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        auto controller = Make(round % 5 == 0 ? "nofeed" : "feed 0;noise 0", kChart1);
        CapturedOutput output;
        EXPECT_EQ(controller->Dispatch("StartScan"), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        switch (round % 4) {
        case 0:
            EXPECT_EQ(controller->Dispatch("End"), 0);
            break;
        case 1:
            EXPECT_EQ(controller->Dispatch("Exit"), 0);
            break;
        case 2:
            EXPECT_EQ(controller->Dispatch("StartScan"), 0);
            break;
        default:
            break; // destruction ends it
        }
        controller.reset();
        // Whatever was answered, StartScan came first.
        const std::vector<std::string> lines = output.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "0,StartScan");
        ExpectWellFormedRead(lines);
    }
}

} // namespace
