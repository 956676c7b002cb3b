// A print watched on the printer until it has finished, on the test clock.
#include "FakePrinterLibrary.h"
#include "FakeSpooler.h"
#include "TempFolder.h"
#include "control/PrintWatch.h"
#include "control/PrinterControl.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using printer_test::BlockOf;
using printer_test::Bytes;
using printer_test::Field;
using printer_test::JobField;

const Bytes kReady = BlockOf({Field(0x01, {4})});

Bytes Printing(const std::string& jobName, std::uint8_t status = 4)
{
    return BlockOf({Field(0x01, {status}), JobField(jobName)});
}

class PrintWatchTest : public ::testing::Test {
protected:
    PrintWatchTest()
    {
        script.printers = {"P"};
        folder.Write("chart.prn", "print data");
        path = (folder.Path() / "chart.prn").string();
    }

    int Send() { return control.SendPrintfile("P", "Chart 1", 1, path, 1); }

    // The status reads of the watch, after the status query and the gate.
    void WatchShows(std::function<Bytes(int)> block)
    {
        printer.block = [block = std::move(block)](int read) {
            return read < 2 ? kReady : block(read - 2);
        };
    }

    void ExpectReleased() const
    {
        EXPECT_EQ(printer.live, 0);
        EXPECT_EQ(printer.releases, static_cast<int>(printer.openedNames.size()));
    }

    corvid::test::ManualClockScope time;
    corvid::test::TempFolder folder;
    std::string path;
    printer_test::SpoolerScript script;
    printer_test::FakeSpooler spooler{script};
    printer_test::ScriptedPrinter printer;
    Sotal::PrinterControl control{spooler, printer_test::LibrariesOf(time.clock, printer)};
};

TEST_F(PrintWatchTest, JobArrivesPrintsAndLeaves)
{
    // Two polls before it arrives, three while it prints.
    WatchShows([](int read) { return read >= 2 && read < 5 ? Printing("Chart 1") : kReady; });
    const std::uint64_t start = time.clock.now;
    EXPECT_EQ(Send(), 0);
    EXPECT_EQ(script.written, "print data");
    // Of the six watch reads, 0 and 1 show no job, 2 sees it arrive, 3 and 4 still show it, and 5
    // finds it gone.
    EXPECT_EQ(printer.statusReads, 2 + 6);
    // Three 1 s polls, three 5 s polls, the spooler's closing pause.
    EXPECT_GE(time.clock.now - start, 3 * 1000 + 3 * 5000 + 3000u);
    EXPECT_LT(time.clock.now - start, 3 * 1000 + 3 * 5000 + 4000u);
    ExpectReleased();
}

TEST_F(PrintWatchTest, JobThatNeverArrivesEndsAfterTwoMinutes)
{
    for (const std::string shown : {"", "Other", "Chart 1 and more"}) {
        // No job, another name, and a name that only begins with the document's: none counts as
        // this job.
        WatchShows([&shown](int) { return shown.empty() ? kReady : Printing(shown); });
        printer.statusReads = 0;
        const std::uint64_t start = time.clock.now;
        EXPECT_EQ(Send(), 24) << shown;
        // Send also spends the spooler's closing pause on the clock, which is not part of the
        // watch.
        const std::uint64_t watched = time.clock.now - start - Sotal::kSendClosingPauseMs;
        EXPECT_GT(watched, 120000u);
        EXPECT_LE(watched, 122000u);
    }
    ExpectReleased();
}

TEST_F(PrintWatchTest, JobFieldOfMoreThan37BytesIsNeverTheJob)
{
    // n = 38: the name of 29 bytes fits the document name, but the field is
    // too long to be taken.
    const std::string name = "Chart 1";
    Bytes data{1, 2, 3, 4, 5};
    data.resize(34, 0);
    std::copy(name.begin(), name.end(), data.begin() + 5);
    data.insert(data.end(), {6, 7, 8, 9});
    ASSERT_EQ(data.size(), 38u);
    const Bytes longJob = BlockOf({Field(0x01, {4}), Field(0x19, data)});
    // NOLINTNEXTLINE(performance-no-automatic-move): each read is a copy.
    WatchShows([&longJob](int) { return longJob; });
    EXPECT_EQ(Send(), 24);
    // Arrived, then the field grows past 37 bytes: the job is over.
    WatchShows([&longJob](int read) { return read == 0 ? Printing("Chart 1") : longJob; });
    printer.statusReads = 0;
    EXPECT_EQ(Send(), 0);
    EXPECT_EQ(printer.statusReads, 2 + 2);
}

TEST_F(PrintWatchTest, ErrorStateWhilePrinting)
{
    // The job is still named in the block, so it is state 0 that ends the watch with 26.
    WatchShows([](int read) { return read < 2 ? Printing("Chart 1") : Printing("Chart 1", 0); });
    EXPECT_EQ(Send(), 26);
    ExpectReleased();
}

TEST_F(PrintWatchTest, StatusReadFailingDuringTheWatches)
{
    // Fails on the first poll of the arrival watch, then on the second poll
    // of the completion watch.
    for (int failingRead : {2, 4}) {
        printer.statusReads = 0;
        // The binding copies statusResult after calling block, so the change already fails this
        // same read. Read 2 is the first of the watch, read 3 the first completion poll and read 4
        // the second.
        printer.block = [this, failingRead](int read) {
            if (read == failingRead) {
                printer.statusResult = 0;
            }
            return read < 2 ? kReady : Printing("Chart 1");
        };
        EXPECT_EQ(Send(), 28) << failingRead;
        // Without this the next round would fail at its first read, before the watch.
        printer.statusResult = 1;
    }
    ExpectReleased();
}

// A printer that never lets the job go (or whose status stops changing while
// it shows the job) ends the watch once its bound has passed; a job that
// leaves just before is printed.
TEST_F(PrintWatchTest, JobShownForEverEndsTheCompletionWatchAtItsBound)
{
    const struct {
        std::uint64_t boundMs; // 0: the default
        std::uint64_t shownMs; // 0: for ever
        int result;
    } cases[] = {
        {0, 0, 26},
        {0, 7190000, 0},
        {30000, 0, 26},
        {30000, 25000, 0},
    };
    for (const auto& c : cases) {
        Sotal::WatchSettings settings;
        if (c.boundMs != 0) {
            settings.completionTimeoutMs = c.boundMs;
        }
        Sotal::PrinterControl bounded{spooler, printer_test::LibrariesOf(time.clock, printer),
                                      nullptr, settings};
        std::uint64_t shownFrom = 0;
        WatchShows([&](int read) {
            if (read == 0) {
                shownFrom = time.clock.now;
            }
            const bool gone = c.shownMs != 0 && time.clock.now - shownFrom >= c.shownMs;
            return gone ? kReady : Printing("Chart 1");
        });
        printer.statusReads = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(bounded.SendPrintfile("P", "Chart 1", 1, path, 1), c.result) << c.boundMs;
        const std::string log = testing::internal::GetCapturedStderr();
        const std::uint64_t watched = time.clock.now - shownFrom;
        if (c.result == 26) {
            EXPECT_GT(watched, settings.completionTimeoutMs) << c.boundMs;
            EXPECT_LE(watched,
                      settings.completionTimeoutMs + std::uint64_t{2} * Sotal::kCompletionPollMs)
                << c.boundMs;
            const std::string line = "job still shown after " +
                                     std::to_string(settings.completionTimeoutMs / 1000) + " s\n";
            EXPECT_NE(log.find(line), std::string::npos) << log.substr(log.size() - 300);
        }
        EXPECT_EQ(log.find("PrinterErrorState"), std::string::npos);
    }
    ExpectReleased();
}

TEST(WatchSettings, CompletionTimeoutInSecondsFromTheSettingsFile)
{
    corvid::test::TempFolder folder;
    const struct {
        const char* file;
        std::uint64_t timeoutMs;
    } cases[] = {
        {"[PrintWatch]\r\nCompletionTimeout=30\r\n", 30000},
        {"[PrintWatch]\nCompletionTimeout=2147483647\n", 2147483647000ull},
        {"[PrintWatch]\nCompletionTimeout=0\n", 7200000},
        {"[PrintWatch]\nCompletionTimeout=-5\n", 7200000},
        {"[PrintWatch]\nCompletionTimeout=long\n", 7200000},
        {"[Other]\nCompletionTimeout=30\n", 7200000},
        {"[PrintWatch\nCompletionTimeout=30\n", 7200000}, // a broken file
        {nullptr, 7200000},
    };
    for (const auto& c : cases) {
        if (c.file != nullptr) {
            folder.Write("Pressbridge.ini", c.file);
        } else {
            std::filesystem::remove(folder.Path() / "Pressbridge.ini");
        }
        EXPECT_EQ(Sotal::LoadWatchSettings(folder.File(L"Pressbridge.ini")).completionTimeoutMs,
                  c.timeoutMs)
            << (c.file ? c.file : "no file");
    }
}

TEST_F(PrintWatchTest, GatesBeforeAnythingIsSpooled)
{
    // State 3 gives 30 here, where the maintenance operations answer 32 for it.
    printer.block = [](int) { return BlockOf({Field(0x01, {3})}); };
    EXPECT_EQ(Send(), 30);
    printer.block = [](int) { return kReady; };
    script.jobs = {{false, 0}};
    EXPECT_EQ(Send(), 32);
    script.jobs.clear();
    printer.initializes = false;
    EXPECT_EQ(Send(), 33);
    printer.initializes = true;
    printer.statusResult = 0;
    EXPECT_EQ(Send(), 28);
    EXPECT_TRUE(script.written.empty());
    printer.statusResult = 1;
    // The other conditions are good again, so 6 comes from the missing file.
    EXPECT_EQ(control.SendPrintfile("P", "Chart 1", 1, path + ".missing", 1), 6);
    ExpectReleased();
}

} // namespace
