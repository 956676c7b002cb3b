/*
 * Checks the way from print files to the spooler: part names, sending a file in blocks, documents
 * with pages, pending jobs, raw data and the printer list. A SpoolerScript sets what FakeSpooler
 * refuses and collects its log and the written bytes, so tests compare both the order of the steps
 * and the data. Script and spooler are shared within a test, so loops clear the log and the bytes
 * between cases. A manual clock counts the pause after sending.
 */
#include "spool/Spooling.h"
#include "FakeSpooler.h"
#include "ManualClock.h"
#include "TempFolder.h"
#include "base/TextConversion.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

namespace {

using printer_test::FakeSpooler;
using printer_test::SpoolerScript;
using Log = std::vector<std::string>;
namespace SpoolCode = Sotal::SpoolCode;

std::string Bytes(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The step of 7 runs through all 256 byte values, so longer contents include 0 and
        // line-end bytes. Reading the file as text or stopping at a 0 would show up in the
        // comparison.
        bytes[i] = static_cast<char>(seed + i * 7);
    }
    return bytes;
}

std::string PathOf(const corvid::test::TempFolder& folder, const std::string& name)
{
    return (folder.Path() / name).string();
}

// The names come in sending order: header, bodies from 0, footer. The last dot counts even in a
// folder name, so "C:\Data.old\chart" has the stem "C:\Data". Without a dot the whole path is the
// stem.
TEST(PartFileNames, StemUpToTheLastDotAnywhereInThePath)
{
    EXPECT_EQ(Sotal::PartFileNames("C:\\Data\\chart.prn", 2),
              (Log{"C:\\Data\\chart_header.prn", "C:\\Data\\chart_body_0.prn",
                   "C:\\Data\\chart_body_1.prn", "C:\\Data\\chart_footer.prn"}));
    EXPECT_EQ(Sotal::PartFileNames("C:\\Data.old\\chart", 0),
              (Log{"C:\\Data_header.prn", "C:\\Data_footer.prn"}));
    EXPECT_EQ(Sotal::PartFileNames("chart", 1),
              (Log{"chart_header.prn", "chart_body_0.prn", "chart_footer.prn"}));
}

class SendFile : public testing::Test {
protected:
    corvid::test::TempFolder folder;
    SpoolerScript script;
    corvid::test::ManualClockScope clock;
    // Built on the script, which is therefore declared before it.
    FakeSpooler spooler{script};

    std::unique_ptr<platform::SpoolerPrinter> Printer()
    {
        script.printers = {"P"};
        auto printer = spooler.Open("P");
        // Drops the line for opening the printer, so the log holds just the writes of the sending.
        script.log.clear();
        return printer;
    }
};

// A pass ends at a block shorter than 8192 bytes, and sending ends after a pass that found
// nothing. 20000 bytes go out as 8192, 8192 and 3616, then an empty pass follows. Exactly 8192
// bytes need one more empty write, because a full block does not show the end of the file.
TEST_F(SendFile, BlocksOf8192ThenAPassThatFindsNothingNewThenThePause)
{
    const struct {
        std::size_t size;
        Log writes;
    } cases[] = {
        {8192, {"write 8192", "write 0", "write 0"}},
        {20000, {"write 8192", "write 8192", "write 3616", "write 0"}},
        {0, {"write 0"}}, // nothing new at once: one pass
    };
    for (const auto& c : cases) {
        const std::string content = Bytes(c.size, 3);
        folder.Write("f.prn", content);
        auto printer = Printer();
        script.written.clear();
        // The clock adds up its pauses, so without this the second case would see 6000.
        clock.clock.slept = 0;
        EXPECT_TRUE(Sotal::SendFileToPrinter(*printer, PathOf(folder, "f.prn")));
        EXPECT_EQ(script.log, c.writes) << c.size;
        EXPECT_EQ(script.written, content);
        EXPECT_EQ(clock.clock.slept, 3000u);
    }
}

TEST_F(SendFile, FollowsAFileThatGrowsWhileItIsSent)
{
    const std::string path = PathOf(folder, "growing.prn");
    std::string content = Bytes(10000, 1);
    folder.Write("growing.prn", content);
    const std::string more = Bytes(3000, 9);
    int appended = 0;
    // The writer appends after the end of each of the first two passes.
    script.afterWrite = [&](std::size_t size) {
        // A short block marks the end of a pass. Appending stops after two times, or each pass
        // would find new data and sending would not end.
        if (size < Sotal::kSendBlockSize && appended < 2) {
            std::ofstream(path, std::ios::binary | std::ios::app) << more;
            content += more;
            ++appended;
        }
    };
    auto printer = Printer();
    EXPECT_TRUE(Sotal::SendFileToPrinter(*printer, path));
    EXPECT_EQ(script.written, content);
    // 10000 bytes make the first pass, each appended 3000 a pass of its own, and the empty write
    // ends it.
    EXPECT_EQ(script.log, (Log{"write 8192", "write 1808", "write 3000", "write 3000", "write 0"}));
    EXPECT_EQ(clock.clock.slept, 3000u);
}

TEST_F(SendFile, RefusedWriteOrMissingFileFailsWithoutThePause)
{
    folder.Write("f.prn", Bytes(9000, 0));
    auto printer = Printer();
    // 9000 bytes need two blocks, 8192 and 808, so the refusal comes in the middle of the file.
    script.refuseWriteAfter = 1;
    EXPECT_FALSE(Sotal::SendFileToPrinter(*printer, PathOf(folder, "f.prn")));
    EXPECT_FALSE(Sotal::SendFileToPrinter(*printer, PathOf(folder, "missing.prn")));
    EXPECT_FALSE(Sotal::SendFileToPrinter(*printer, ""));
    // The pause belongs to a completed sending. None of the three failures waits.
    EXPECT_EQ(clock.clock.slept, 0u);
}

class PrintTest : public testing::Test {
protected:
    corvid::test::TempFolder folder;
    SpoolerScript script;
    corvid::test::ManualClockScope clock;
    FakeSpooler spooler{script};

    PrintTest() { script.printers = {"P"}; }

    std::unique_ptr<Sotal::PrintJob> Job(const std::string& name = "chart.prn",
                                         const std::string& document = "Doc")
    {
        // The file need not exist yet, as the test with a missing print file shows.
        return Sotal::CreatePrintJob("P", PathOf(folder, name), document);
    }

    // Header "H", bodies "B0", "B1", ..., footer "F".
    void WriteParts(int bodies)
    {
        folder.Write("chart_header.prn", "H");
        for (int i = 0; i < bodies; ++i) {
            folder.Write("chart_body_" + std::to_string(i) + ".prn", "B" + std::to_string(i));
        }
        folder.Write("chart_footer.prn", "F");
    }

    // The log without its writes.
    Log Steps() const
    {
        Log steps;
        for (const auto& line : script.log) {
            // Leaves out writes that carry a size but keeps "write refused", which has a letter at
            // that place. The prefix is tested first, so index 6 is within reach.
            const bool write = line.rfind("write ", 0) == 0 && std::isdigit(line[6]);
            if (!write) {
                steps.push_back(line);
            }
        }
        return steps;
    }
};

TEST_F(PrintTest, OneFileIsOneRawDocumentWithoutPagesWhateverTheCopies)
{
    const std::string content = Bytes(12345, 5);
    folder.Write("chart.prn", content);
    auto job = Job();
    // With one part the number of copies has no effect: three copies still write the content once.
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 3, 1), 0);
    EXPECT_EQ(script.written, content);
    EXPECT_EQ(Steps(), (Log{"open P", "doc Doc RAW", "enddoc", "close"}));
}

TEST_F(PrintTest, MissingPrintFileSpoolsNothing)
{
    auto job = Job("missing.prn");
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 1), SpoolCode::kPrintFileMissing);
    // The file is checked before the printer is opened, so not even an empty document appears in
    // the queue.
    EXPECT_TRUE(script.log.empty());
}

TEST_F(PrintTest, RefusedWriteOfOneFileIsReported)
{
    folder.Write("chart.prn", Bytes(100, 0));
    script.refuseWriteAfter = 0;
    auto job = Job();
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 1), SpoolCode::kSendFailed);
    // After a refused write the document and the printer are still closed, in that order.
    EXPECT_EQ(Steps(), (Log{"open P", "doc Doc RAW", "write refused", "enddoc", "close"}));
}

// The header goes out before the first page and the footer after the last, once each. The bodies
// are repeated on each page, so 2 copies of 4 parts give H, B0 B1, B0 B1, F. With 0 copies no page
// is made, but header and footer are still sent.
TEST_F(PrintTest, PartsMakeOnePagePerCopy)
{
    const struct {
        int copies;
        int parts;
        std::string written;
        int pages;
    } cases[] = {
        {2, 4, "HB0B1B0B1F", 2},
        {1, 3, "HB0F", 1},
        {2, 2, "HF", 2}, // no bodies: empty pages
        {0, 3, "HF", 0},
    };
    for (const auto& c : cases) {
        // Header and footer are two of the parts. Body files of an earlier case may still lie in
        // the folder, so the result also shows that the part count decides what is sent.
        WriteParts(c.parts - 2);
        script.log.clear();
        script.written.clear();
        auto job = Job();
        EXPECT_EQ(Sotal::Print(spooler, job.get(), c.copies, c.parts), 0);
        EXPECT_EQ(script.written, c.written);
        Log expected{"open P", "doc Doc RAW"};
        for (int page = 0; page < c.pages; ++page) {
            expected.insert(expected.end(), {"page", "endpage"});
        }
        expected.insert(expected.end(), {"enddoc", "close"});
        EXPECT_EQ(Steps(), expected) << c.copies << " copies, " << c.parts << " parts";
    }
}

// The steps show how far printing came. A missing header stops it before the first page, while a
// missing body still closes its page. A missing footer is noticed after the pages are done.
TEST_F(PrintTest, AMissingPartAbandonsTheDocument)
{
    const struct {
        const char* missing;
        Log steps;
    } cases[] = {
        {"chart_header.prn", {"open P", "doc Doc RAW", "enddoc", "close"}},
        {"chart_body_0.prn", {"open P", "doc Doc RAW", "page", "endpage", "enddoc", "close"}},
        {"chart_footer.prn", {"open P", "doc Doc RAW", "page", "endpage", "enddoc", "close"}},
    };
    for (const auto& c : cases) {
        // Writes all three parts again, which restores the one removed in the round before.
        WriteParts(1);
        std::filesystem::remove(folder.Path() / c.missing);
        script.log.clear();
        auto job = Job();
        EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 3), SpoolCode::kSendFailed) << c.missing;
        EXPECT_EQ(Steps(), c.steps) << c.missing;
    }
}

// Each refusal is switched off again before the next one, so that one cause is tested at a time. A
// printer that does not open and a document that does not start give the same code.
TEST_F(PrintTest, SpoolerRefusalsGiveTheirCodes)
{
    WriteParts(1);
    folder.Write("chart.prn", "x");
    EXPECT_EQ(Sotal::Print(spooler, nullptr, 1, 1), SpoolCode::kNoJob);

    script.printers.clear();
    auto job = Job();
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 1), SpoolCode::kOpenFailed);
    script.printers = {"P"};

    script.refuseDocument = true;
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 3), SpoolCode::kOpenFailed);
    script.refuseDocument = false;

    script.refusePage = true;
    script.log.clear();
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 3), SpoolCode::kSendFailed);
    // A page that was refused is not ended, but the document and the printer are closed all the
    // same.
    EXPECT_EQ(Steps(), (Log{"open P", "doc Doc RAW", "page", "enddoc", "close"}));
    script.refusePage = false;

    // All data has been written by then, yet a document that cannot be ended counts as a failed
    // sending.
    script.refuseEndDocument = true;
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 1), SpoolCode::kSendFailed);
}

TEST_F(PrintTest, LongDocumentNameIsCutTo127Bytes)
{
    folder.Write("chart.prn", "x");
    auto job = Job("chart.prn", std::string(200, 'd'));
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 1), 0);
    // Entry 0 is the opening of the printer, so the document line is entry 1.
    EXPECT_EQ(script.log.at(1), "doc " + std::string(127, 'd') + " RAW");
}

// A job is left out when it is printed and has no status text. A printed job with such text still
// counts, and so does one whose status is 0.
TEST(CountPendingJobs, PrintedJobsWithoutStatusTextDoNotCount)
{
    SpoolerScript script;
    script.printers = {"P"};
    FakeSpooler spooler(script);
    auto job = Sotal::CreatePrintJob("P", "", "");
    script.jobs = {{false, 0x10}, {false, platform::kJobStatusPrinted}};
    EXPECT_EQ(Sotal::CountPendingJobs(spooler, *job), 1);
    script.jobs = {{true, platform::kJobStatusPrinted}, {false, 0}};
    EXPECT_EQ(Sotal::CountPendingJobs(spooler, *job), 2);
    script.jobs.clear();
    EXPECT_EQ(Sotal::CountPendingJobs(spooler, *job), 0);

    // Errors come back through the same return value as the count, so callers have to test for the
    // codes before using it as a number.
    script.jobListResult = platform::JobListResult::Failed;
    EXPECT_EQ(Sotal::CountPendingJobs(spooler, *job), SpoolCode::kJobListFailed);
    script.jobListResult = platform::JobListResult::OutOfMemory;
    EXPECT_EQ(Sotal::CountPendingJobs(spooler, *job), SpoolCode::kOutOfMemory);
    auto other = Sotal::CreatePrintJob("Q", "", "");
    EXPECT_EQ(Sotal::CountPendingJobs(spooler, *other), SpoolCode::kOpenFailed);
}

// Each failing case stops one step later than the one before: printer, document, page, write. The
// first two share one code and the last two another.
TEST(SpoolRawData, OneDocumentOfOnePageOrTheStepThatFailed)
{
    const std::vector<std::uint8_t> bytes(25, 0x1B);
    struct {
        bool open;
        bool refuseDocument;
        bool refusePage;
        // The value -1 refuses no write, while 0 refuses the first one.
        int refuseWriteAfter;
        int code;
    } cases[] = {
        {true, false, false, -1, 0},
        {false, false, false, -1, SpoolCode::kOpenFailed},
        {true, true, false, -1, SpoolCode::kOpenFailed},
        {true, false, true, -1, SpoolCode::kSendFailed},
        {true, false, false, 0, SpoolCode::kSendFailed},
    };
    for (const auto& c : cases) {
        SpoolerScript script;
        if (c.open) {
            script.printers = {"P"};
        }
        script.refuseDocument = c.refuseDocument;
        script.refusePage = c.refusePage;
        script.refuseWriteAfter = c.refuseWriteAfter;
        FakeSpooler spooler(script);
        EXPECT_EQ(Sotal::SpoolRawData(spooler, "P", bytes), c.code);
        if (c.code == 0) {
            // The document line has no RAW here, unlike the lines from Print, and the data lies
            // inside one page.
            EXPECT_EQ(script.log, (Log{"open P", "doc Mirevo3 (default)", "page", "write 25",
                                       "endpage", "enddoc", "close"}));
            EXPECT_EQ(script.written, std::string(25, '\x1B'));
        }
    }
}

// The comparison respects case: "USB001" gives connection 2, while "usb002" gives 1 just as
// "LPT1:" does.
TEST(EnumeratePrinters, PortsBeginningWithUsbAreConnectedByUsb)
{
    SpoolerScript script;
    script.listing = {{"A", "Drv A", "USB001"}, {"B", "Drv B", "usb002"}, {"C", "Drv C", "LPT1:"}};
    FakeSpooler spooler(script);
    std::vector<Sotal::PrinterEntry> list;
    EXPECT_EQ(Sotal::EnumeratePrinters(spooler, list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[0].driver, "Drv A");
    EXPECT_EQ(list[0].connection, 2);
    EXPECT_EQ(list[1].connection, 1);
    EXPECT_EQ(list[2].connection, 1);

    script.refuseListing = true;
    EXPECT_EQ(Sotal::EnumeratePrinters(spooler, list), -1);
    // The list still held three entries from the call above, so a refused listing must empty it
    // rather than leave old printers in place.
    EXPECT_TRUE(list.empty());
}

} // namespace
