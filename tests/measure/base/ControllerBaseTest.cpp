// The controller base through a small controller that books lines as the
// instrument controllers do, with the stand-in chart library.
#include "TestSupport.h"

#include "CidFormat.h"
#include "base/ResultStore.h"
#include "corvid/Files.h"
#include "corvid/String.h"

#include <gtest/gtest.h>

#include <regex>

using namespace testsupport;

namespace {

// Answers carry paths in encoded form, so expected paths take the same conversion before they are
// compared.
std::string Encoded(const std::wstring& path)
{
    return corvid::String(path).ToEncoded();
}

// Gives an empty name when nothing matches, so callers check for that before using it. A second
// match is recorded with EXPECT, because ASSERT cannot be used in a function that returns a value.
std::wstring OnlyFileLike(const TempFolder& folder, const std::wregex& pattern)
{
    std::wstring found;
    for (const std::wstring& name : folder.Names())
        if (std::regex_match(name, pattern)) {
            EXPECT_TRUE(found.empty()) << "two files match";
            found = name;
        }
    return found;
}

class ControllerBaseTest : public ::testing::Test {
protected:
    TempFolder work;
};

} // namespace

TEST_F(ControllerBaseTest, AWholeOnePageChartEndsInTheCidFile)
{
    const chartsheet::ChartSheet sheet = Sheet(1);
    TestController controller(Params(8, 1, 142, work.Wide()));
    CapturedOutput output;
    EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 0)), 0);
    // The second line completes the page and with it the chart. The CID is written within this
    // call, so the answers can be read straight afterwards without waiting.
    EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 1)), 0);
    const std::vector<std::string> lines = output.Lines();

    const std::wstring cid = OnlyFileLike(work, std::wregex(L"cid[0-9]+\\.dat"));
    ASSERT_FALSE(cid.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"0,ScanLineResult,0,1,1", "0,ScanLineResult,1,1,1",
                                               "0,ScanPageResult,0",
                                               "0,ScanComplete," + Encoded(work.File(cid))}));
    // The chart has 2 lines of 3 patches, hence 6 records. Once they are in the CID the store is
    // emptied and the page index stands one past the only page.
    EXPECT_EQ(ReadBytes(work.File(cid)).size(), tesk1sim::CidSize(6));
    EXPECT_TRUE(controller.Results().empty());
    EXPECT_EQ(controller.PageIndex(), 1);
}

TEST_F(ControllerBaseTest, RejectedLinesAreNotCounted)
{
    const chartsheet::ChartSheet sheet = Sheet(1);
    TestController controller(Params(8, 1, 142, work.Wide()));
    SpectrumList smudged = MeasureLine(sheet, 0, 0);
    // One spoiled patch is enough to have the whole line rejected with 103.
    smudged[1].fill(50.0f);
    CapturedOutput output;
    EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 1)), 104); // the other line
    EXPECT_EQ(controller.OnLine(0, smudged), 103);
    EXPECT_EQ(controller.OnLine(105, MeasureLine(sheet, 0, 0)), 105); // instrument failed
    EXPECT_EQ(controller.AcceptedLinesTotal(), 0);
    EXPECT_TRUE(controller.Results().empty());
    EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 0)), 0);
    // The first of two passes succeeds without counting as a line. Its answer has number 1, as one
    // line was accepted before, but ends in 0, and the total stays at 1.
    EXPECT_EQ(controller.BookLine(0, {}, 1, 2), 0); // an earlier pass
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"104,ScanLineResult,0,1,0", "103,ScanLineResult,0,1,0",
                                        "105,ScanLineResult,0,1,0", "0,ScanLineResult,0,1,1",
                                        "0,ScanLineResult,1,1,0"}));
    EXPECT_EQ(controller.AcceptedLinesTotal(), 1);
    EXPECT_EQ(controller.Results().size(), 3u);
}

TEST_F(ControllerBaseTest, PagesAdvanceAndPatchesRunOnAcrossPages)
{
    const chartsheet::ChartSheet sheet = Sheet(2);
    TestController controller(Params(8, 2, 142, work.Wide()));
    CapturedOutput output;
    for (int line = 0; line < 10; ++line)
        ASSERT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, line)), 0);
    // The tenth line closes page 0: the count on the page starts again while the total goes on.
    EXPECT_EQ(controller.PageIndex(), 1);
    EXPECT_EQ(controller.AcceptedLinesOnPage(), 0);
    EXPECT_EQ(controller.AcceptedLinesTotal(), 10);
    ASSERT_EQ(controller.OnLine(0, MeasureLine(sheet, 1, 0)), 0);
    const std::vector<MeasureRecord> results = controller.Results();
    ASSERT_EQ(results.size(), 88u);
    EXPECT_EQ(results[80].line, 0);
    EXPECT_EQ(results[80].patch, 8);
    const std::vector<std::string> lines = output.Lines();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], "0,ScanLineResult,9,1,1");
    EXPECT_EQ(lines[10], "0,ScanPageResult,0");
    EXPECT_EQ(lines[11], "0,ScanLineResult,10,1,1");
}

TEST_F(ControllerBaseTest, MeasuringALineAgainReplacesItsRecords)
{
    const chartsheet::ChartSheet sheet = Sheet(2);
    TestController controller(Params(8, 2, 142, work.Wide()));
    CapturedOutput output;
    ASSERT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 0)), 0);
    ASSERT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 1)), 0);
    controller.Dispatch("StartScan");
    SpectrumList again = MeasureLine(sheet, 0, 0);
    // The shift is small enough for the line to be accepted, yet it tells the new spectra from the
    // old.
    for (Spectrum& spectrum : again)
        spectrum[0] += 1.0f;
    ASSERT_EQ(controller.OnLine(0, again), 0);
    const std::vector<MeasureRecord> results = controller.Results();
    ASSERT_EQ(results.size(), 16u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(results[i].line, 0);
        EXPECT_EQ(results[i].patch, i);
        EXPECT_EQ(results[i].spectrum, again[i]);
        EXPECT_EQ(results[8 + i].line, 1);
    }
}

TEST(ResultStore, KeepsFirstInsertionOrderAndReplacesInPlace)
{
    ResultStore store;
    for (int patch = 0; patch < 1000; ++patch)
        store.Store({patch % 7, patch, {}});
    MeasureRecord replacement{3, 500, {}};
    replacement.spectrum[0] = 42.0f;
    store.Store(replacement);
    store.Store({-1, 500, {}}); // another line, same patch: a new record
    ASSERT_EQ(store.Size(), 1001u);
    EXPECT_EQ(store.Records()[500].spectrum[0], 42.0f);
    EXPECT_EQ(store.Records()[1000].line, -1);
    store.Clear();
    // Clear must forget the keys along with the records. A leftover key would make this look like
    // a replacement for a record that no longer exists.
    store.Store({3, 500, {}});
    EXPECT_EQ(store.Size(), 1u);
}

TEST_F(ControllerBaseTest, TemporaryCidBytesAreMergedForCharts8And9OfModel142)
{
    const chartsheet::ChartSheet sheet = Sheet(8);
    struct Case {
        int chart;
        int model;
        std::size_t tempSize;
        // Merging needs model 142 and at least 94 bytes in both files, because the last offset
        // taken over is 93. A temporary file of 93 bytes or a CID of 92 leaves the CID as it was,
        // but the temporary file is removed all the same. With model 101 it is not touched.
        bool merged;
        bool tempRemoved;
    } cases[] = {
        {8, 142, 128, true, true},   {8, 142, 94, true, true},   {8, 142, 93, false, true},
        {8, 101, 128, false, false}, {9, 142, 128, false, true}, // a CID of 92 bytes
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const chartsheet::ChartSheet caseSheet = Sheet(c.chart);
        // The filler value marks each byte that came from the temporary file.
        WriteBytes(folder.File(L"TempCID.dat"), std::vector<unsigned char>(c.tempSize, 0xAB));
        TestController controller(Params(8, c.chart, c.model, folder.Wide()));
        CapturedOutput output;
        for (int line = 0; line < caseSheet.LineCount(); ++line)
            controller.OnLine(0, MeasureLine(caseSheet, 0, line));
        const std::wstring cid = OnlyFileLike(folder, std::wregex(L"cid[0-9]+\\.dat"));
        ASSERT_FALSE(cid.empty()) << c.chart << "/" << c.model << "/" << c.tempSize;
        const std::vector<unsigned char> bytes = ReadBytes(folder.File(cid));
        ASSERT_EQ(bytes.size(),
                  tesk1sim::CidSize(static_cast<std::size_t>(caseSheet.PatchCount())));
        // Offset 73 is left out of this row because it keeps the CID's own byte, even when the
        // others are merged; it is checked after the loop.
        for (std::size_t offset : {23u, 33u, 43u, 53u, 63u, 83u, 93u}) {
            // The CID of chart 9 has 92 bytes, so offset 93 lies beyond its end.
            if (offset < bytes.size()) {
                EXPECT_EQ(bytes[offset] == 0xAB, c.merged) << "offset " << offset;
            }
        }
        EXPECT_NE(bytes[73], 0xAB);
        std::vector<unsigned char> ignored;
        EXPECT_EQ(corvid::ReadBinaryFile(folder.File(L"TempCID.dat"), ignored), !c.tempRemoved);
    }
}

TEST_F(ControllerBaseTest, AFailedCidAnswers108AndKeepsTheStore)
{
    const chartsheet::ChartSheet sheet = Sheet(1);
    TestController controller(Params(8, 1, 142, work.Wide()));
    ScopedFaults faults("TSKG_GenerateCidBinary=6");
    CapturedOutput output;
    controller.OnLine(0, MeasureLine(sheet, 0, 0));
    EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 1)), 108);
    EXPECT_EQ(output.Lines().back(), "108,ScanComplete,");
    // All 6 records survive the failure. It is reported by its answer alone and leaves no pending
    // fatal error.
    EXPECT_EQ(controller.Results().size(), 6u);
    EXPECT_EQ(controller.PendingFatalError(), nullptr);
}

TEST_F(ControllerBaseTest, BackEndErrorsGoToTheRequestThread)
{
    const chartsheet::ChartSheet sheet = Sheet(1);
    TestController controller(Params(8, 1, 142, work.Wide()));
    CapturedOutput output;
    controller.OnLine(0, MeasureLine(sheet, 0, 0));
    {
        // The size query of the CID step fails with a bare status.
        ScopedFaults faults("TSKG_GetContainerSize=0x55");
        // The error does not leave OnLine: it is kept for the request thread, and the back-end
        // gets only the failure code.
        EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 1)),
                  CControllerBase::kBackendFailureCode);
    }
    ASSERT_NE(controller.PendingFatalError(), nullptr);
    try {
        std::rethrow_exception(controller.PendingFatalError());
    } catch (std::int32_t code) {
        // The status was thrown as a bare integer. Handlers do not convert between integer types,
        // so std::int32_t must match exactly.
        EXPECT_EQ(code, 0x55);
    }
    // Later steps do not run once the program is ending.
    bool ran = false;
    // The step would return 0 if it ran, so 99 shows that it was refused.
    EXPECT_EQ(controller.RunBackendStep([&] { return ran = true, 0; }), 99);
    EXPECT_FALSE(ran);
    std::exception_ptr delivered;
    // A sink set after the failure is handed the waiting error at once. Equal exception pointers
    // mean it is the same exception object.
    controller.SetFatalErrorSink([&](std::exception_ptr error) { delivered = error; });
    EXPECT_EQ(delivered, controller.PendingFatalError());
}

TEST_F(ControllerBaseTest, ALineAfterTheLastPageIsAPageOverflow)
{
    const chartsheet::ChartSheet sheet = Sheet(1);
    TestController controller(Params(8, 1, 142, work.Wide()));
    CapturedOutput output;
    controller.OnLine(0, MeasureLine(sheet, 0, 0));
    controller.OnLine(0, MeasureLine(sheet, 0, 1));
    // The finished chart left the page index at 1, and a one-page chart has no such page. The call
    // returns 99 and leaves the exception pending instead of throwing it.
    EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 0)), 99);
    try {
        std::rethrow_exception(controller.PendingFatalError());
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "page overflow");
    }
}

TEST_F(ControllerBaseTest, ScanCompleteHoldsFromTheLastPageToTheNextStartScan)
{
    const chartsheet::ChartSheet sheet = Sheet(1);
    TestController controller(Params(8, 1, 142, work.Wide()));
    CapturedOutput output;
    EXPECT_FALSE(controller.ScanComplete());
    controller.OnLine(0, MeasureLine(sheet, 0, 0));
    EXPECT_FALSE(controller.ScanComplete());
    // The fault lasts to the end of the test. The last line below does not complete a page, so it
    // never gets as far as the CID.
    ScopedFaults failedCid("TSKG_GenerateCidBinary=6");
    EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 1)), 108);
    // The scan counts as complete once the last page is closed, even though its CID failed.
    EXPECT_TRUE(controller.ScanComplete());
    controller.Dispatch("StartScan");
    EXPECT_FALSE(controller.ScanComplete());
    EXPECT_EQ(controller.OnLine(0, MeasureLine(sheet, 0, 0)), 0);
    EXPECT_EQ(output.Lines().back(), "0,ScanLineResult,0,1,1");
}

TEST_F(ControllerBaseTest, ChartInformationFileHoldsPagesAndColours)
{
    TestController controller(Params(8, 1, 142, work.Wide()));
    CapturedOutput output;
    EXPECT_EQ(controller.Dispatch("GetChartInfo"), 0);
    const std::wstring name = OnlyFileLike(work, std::wregex(L"chart[0-9]{14}\\.dat"));
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,GetChartInfo," + Encoded(work.File(name))}));
    const std::vector<unsigned char> bytes = ReadBytes(work.File(name));
    // Codes in index order (position - first) * lines + line: 16 3 1 18 2 8.
    const std::string expected = "0\r2\r3\rffffff,f8f820,16a6d6,000000,df0d91,cc0000,\r";
    // Page index, line count and patches per line each end in a carriage return. The colours
    // follow, each with a comma after it, the last one too.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST_F(ControllerBaseTest, WorkFolderProblems)
{
    TempFolder gone;
    // The folder named here does not exist, so the readiness check fails and GetChartInfo answers
    // 3 instead of writing a file.
    TestController controller(Params(8, 1, 142, gone.File(L"missing")));
    EXPECT_FALSE(controller.CheckReady());
    CapturedOutput output;
    EXPECT_EQ(controller.Dispatch("GetChartInfo"), 3);
    EXPECT_EQ(output.Lines(), (std::vector<std::string>{"3,GetChartInfo"}));

    TestController ready(Params(8, 1, 142, work.Wide()));
    EXPECT_TRUE(ready.CheckReady());
    EXPECT_TRUE(work.Names().empty()); // the probe is gone again
}

TEST_F(ControllerBaseTest, NoChartInformation)
{
    ScopedFaults faults("TSKG_GetChartInformation=3");
    // Construction succeeds without chart information; the failure appears only in the readiness
    // check and in the 99 of GetChartInfo.
    TestController controller(Params(8, 1, 142, work.Wide()));
    EXPECT_FALSE(controller.CheckReady());
    CapturedOutput output;
    EXPECT_EQ(controller.Dispatch("GetChartInfo"), 99);
    EXPECT_EQ(output.Lines(), (std::vector<std::string>{"99,GetChartInfo"}));
}

TEST_F(ControllerBaseTest, RequestsAreMatchedExactly)
{
    TestController controller(Params(8, 1, 142, work.Wide()));
    CapturedOutput output;
    // Percent codes are decoded before matching, so %45nd is End. Case and trailing spaces count,
    // and a request that is not known is answered as UnknownRequest without repeating its text.
    const struct {
        const char* line;
        int result;
    } cases[] = {
        {"End", 0},   {"End ", 99},       {"end", 99},
        {"%45nd", 0}, {"Calibration", 7}, {"StartMeasurePosition", 7},
        {"Init", 99}, {"OpenDevice", 0},  {"", 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controller.Dispatch(c.line), c.result) << c.line;
    EXPECT_TRUE(controller.IsRunning());
    EXPECT_EQ(controller.Dispatch("Exit"), 0);
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(controller.exitCalls, 1);
    // A request that cannot be decoded throws to the caller and writes no answer. Exit writes none
    // either, so the list below ends with the empty request.
    EXPECT_THROW(controller.Dispatch("%ff"), std::range_error);
    EXPECT_EQ(output.Lines(),
              (std::vector<std::string>{"0,End", "99,UnknownRequest", "99,UnknownRequest", "0,End",
                                        "7,Calibration", "7,StartMeasurePosition",
                                        "99,UnknownRequest", "0,OpenDevice", "99,UnknownRequest"}));
}
