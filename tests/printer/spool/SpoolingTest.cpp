#include "spool/Spooling.h"
#include "FakeSpooler.h"
#include "ManualClock.h"
#include "TempFolder.h"
#include "base/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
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

TEST(PartFiles, StemUpToTheLastDotAnywhereInThePath)
{
    const Sotal::PartFiles chart("C:\\Data\\chart.prn");
    EXPECT_EQ((Log{chart.Header(), chart.Body(0), chart.Body(1), chart.Footer()}),
              (Log{"C:\\Data\\chart_header.prn", "C:\\Data\\chart_body_0.prn",
                   "C:\\Data\\chart_body_1.prn", "C:\\Data\\chart_footer.prn"}));
    const Sotal::PartFiles noExtension("C:\\Data.old\\chart");
    EXPECT_EQ((Log{noExtension.Header(), noExtension.Footer()}),
              (Log{"C:\\Data_header.prn", "C:\\Data_footer.prn"}));
    const Sotal::PartFiles noDot("chart");
    EXPECT_EQ((Log{noDot.Header(), noDot.Body(2147483646), noDot.Footer()}),
              (Log{"chart_header.prn", "chart_body_2147483646.prn", "chart_footer.prn"}));
}

class SendFile : public testing::Test {
protected:
    corvid::test::TempFolder folder;
    SpoolerScript script;
    corvid::test::ManualClockScope clock;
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

TEST_F(PrintTest, PrintFileThatCannotBeReadSpoolsNothing)
{
    std::filesystem::create_directory(folder.Path() / "folder.prn");
    for (const char* name : {"missing.prn", "folder.prn"}) {
        script.log.clear();
        auto job = Job(name);
        EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 1), SpoolCode::kPrintFileMissing) << name;
        EXPECT_TRUE(script.log.empty()) << name;
    }
}

TEST_F(PrintTest, RefusedWriteOfOneFileCancelsTheDocument)
{
    folder.Write("chart.prn", Bytes(100, 0));
    script.refuseWriteAfter = 0;
    auto job = Job();
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 1), SpoolCode::kSendFailed);
    EXPECT_EQ(Steps(), (Log{"open P", "doc Doc RAW", "write refused", "cancel", "close"}));
}

#ifndef _WIN32
// A file the system fails to read once it is open: the process's own memory
// at address 0. It is a regular file, so only its read shows the fault.
TEST_F(PrintTest, ReadErrorOnceTheDocumentStartedCancelsIt)
{
    std::filesystem::create_symlink("/proc/self/mem", folder.Path() / "chart.prn");
    auto job = Job();
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 1), SpoolCode::kSendFailed);
    EXPECT_EQ(Steps(), (Log{"open P", "doc Doc RAW", "cancel", "close"}));

    std::filesystem::remove(folder.Path() / "chart.prn");
    WriteParts(2);
    std::filesystem::remove(folder.Path() / "chart_body_1.prn");
    std::filesystem::create_symlink("/proc/self/mem", folder.Path() / "chart_body_1.prn");
    script.log.clear();
    script.written.clear();
    job = Job();
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 4), SpoolCode::kSendFailed);
    EXPECT_EQ(Steps(), (Log{"open P", "doc Doc RAW", "page", "cancel", "close"}));
}
#endif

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

// The header and the footer may be left out; the bodies may not.
TEST_F(PrintTest, APartSetWithoutHeaderOrFooterPrintsItsBodies)
{
    const struct {
        const char* missing;
        std::string written;
    } cases[] = {
        {"chart_header.prn", "B0B1F"},
        {"chart_footer.prn", "HB0B1"},
    };
    for (const auto& c : cases) {
        WriteParts(2);
        std::filesystem::remove(folder.Path() / c.missing);
        script.log.clear();
        script.written.clear();
        auto job = Job();
        EXPECT_EQ(Sotal::Print(spooler, job.get(), 1, 4), 0) << c.missing;
        EXPECT_EQ(script.written, c.written) << c.missing;
        EXPECT_EQ(Steps(), (Log{"open P", "doc Doc RAW", "page", "endpage", "enddoc", "close"}))
            << c.missing;
    }
}

// Every body is there and readable before the document starts, or nothing
// is spooled; a part count far beyond the files is refused at once.
TEST_F(PrintTest, BodiesThatCannotBeReadAreRefusedBeforeTheDocument)
{
    WriteParts(2);
    std::filesystem::remove(folder.Path() / "chart_body_1.prn");
    std::filesystem::create_directory(folder.Path() / "chart_body_1.prn");
    const struct {
        int copies;
        int parts;
    } cases[] = {
        {1, 4},          // body 1 is a folder
        {2, 5},          // body 2 is missing
        {1, 2147483647}, // 2147483645 bodies named, the third is the first missing
        {9999, 2147483647},
    };
    for (const auto& c : cases) {
        script.log.clear();
        auto job = Job();
        EXPECT_EQ(Sotal::Print(spooler, job.get(), c.copies, c.parts), SpoolCode::kPrintFileMissing)
            << c.parts;
        EXPECT_TRUE(script.log.empty()) << c.parts;
    }
    // No copy needs no body.
    auto job = Job();
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 0, 2147483647), 0);
    EXPECT_EQ(script.written, "HF");
}

TEST_F(PrintTest, MoreCopiesThanAPrintTakesAreRefusedBeforeTheDocument)
{
    WriteParts(0);
    for (const int copies : {10000, 2147483647}) {
        script.log.clear();
        auto job = Job();
        EXPECT_EQ(Sotal::Print(spooler, job.get(), copies, 2), SpoolCode::kCopiesRefused) << copies;
        EXPECT_TRUE(script.log.empty()) << copies;
    }
    script.log.clear();
    auto job = Job();
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 9999, 2), 0);
    EXPECT_EQ(std::count(script.log.begin(), script.log.end(), "page"), 9999);
    // The copy count of one print file is not used.
    folder.Write("chart.prn", "x");
    EXPECT_EQ(Sotal::Print(spooler, job.get(), 2147483647, 1), 0);
}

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
    EXPECT_EQ(Steps(), (Log{"open P", "doc Doc RAW", "page", "cancel", "close"}));
    script.refusePage = false;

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
