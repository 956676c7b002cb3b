#include "control/PrinterControl.h"
#include "FakePrinterLibrary.h"
#include "FakeSpooler.h"
#include "base/TextConversion.h"
#include "spool/Spooling.h"

#include <gtest/gtest.h>

namespace {

using printer_test::BlockOf;
using printer_test::Bytes;
using printer_test::Field;

using printer_test::FakeSpooler;
using printer_test::SpoolerScript;

// A printer with an empty queue whose library the test scripts.
class PrinterControlTest : public ::testing::Test {
protected:
    PrinterControlTest() { script.printers = {"P"}; }

    // Every connection opened was released and is gone.
    void ExpectReleased() const
    {
        EXPECT_EQ(printer.live, 0);
        EXPECT_EQ(printer.releases, static_cast<int>(printer.openedNames.size()));
    }

    // The library factory keeps references to time.clock and printer, and control uses spooler, so
    // control is declared last and destroyed first.
    corvid::test::ManualClockScope time;
    SpoolerScript script;
    FakeSpooler spooler{script};
    printer_test::ScriptedPrinter printer;
    Sotal::PrinterControl control{spooler, printer_test::LibrariesOf(time.clock, printer)};
};

// The queue is looked at first: a pending job makes the printer busy and a
// failure of the look is mapped, before the printer is asked anything.
TEST_F(PrinterControlTest, QueueCheckMakesThePrinterBusyAndFailuresAreMapped)
{
    const struct {
        std::vector<platform::SpooledJob> jobs;
        platform::JobListResult listed;
        const char* printerName;
        int result;
    } cases[] = {
        {{{false, 0}}, platform::JobListResult::Ok, "P", 32},
        {{}, platform::JobListResult::Failed, "P", 26},
        {{}, platform::JobListResult::OutOfMemory, "P", 6},
        {{}, platform::JobListResult::Ok, "Q", 33},
    };
    for (const auto& c : cases) {
        script.jobs = c.jobs;
        script.jobListResult = c.listed;
        EXPECT_EQ(control.HeadCleaning(c.printerName), c.result) << c.printerName;
    }
    EXPECT_EQ(printer.statusReads, 0);
    EXPECT_TRUE(printer.openedNames.empty());
    script.jobs.clear();
    script.jobListResult = platform::JobListResult::Ok;
    EXPECT_EQ(control.HeadCleaning("P"), 0);
    EXPECT_EQ(printer.statusReads, 1);
}

TEST_F(PrinterControlTest, StatusValuesInAnswerOrder)
{
    Bytes list(60);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i] = static_cast<std::uint8_t>(200 + i);
    }
    // The answer is fields 0x01, 0x02 and 0x27, the printer name, the byte count of field 0x04 and
    // then its bytes. An absent number reads -1, an absent name is empty and an absent 0x04 counts
    // 0. A NUL inside the name is dropped, so A, 0, B gives AB.
    const struct {
        Bytes block;
        std::vector<std::string> values;
    } cases[] = {
        {BlockOf({Field(0x01, {4}), Field(0x02, {7}), Field(0x27, {2}), Field(0x40, {'A', 0, 'B'}),
                  Field(0x04, {5, 6, 7})}),
         {"4", "7", "2", "AB", "3", "5", "6", "7"}},
        // The first of 0x1F and 0x40 names the printer, ten characters of it.
        {BlockOf({Field(0x01, {3}), Field(0x1F, Bytes(12, 'x')), Field(0x40, {'Y'})}),
         {"3", "-1", "-1", "xxxxxxxxxx", "0"}},
        {BlockOf({Field(0x0A, {1})}), {"-1", "-1", "-1", "", "0"}},
    };
    for (const auto& c : cases) {
        printer.block = [&c](int) { return c.block; };
        std::vector<std::string> values;
        EXPECT_EQ(control.GetPrinterStatus("P", values), 0);
        EXPECT_EQ(values, c.values);
    }
    printer.block = [&list](int) { return BlockOf({Field(0x04, list)}); };
    std::vector<std::string> values;
    EXPECT_EQ(control.GetPrinterStatus("P", values), 0);
    // Five fixed values and the first 50 of the 60 bytes; the count says 50 as well.
    ASSERT_EQ(values.size(), 5u + 50u);
    EXPECT_EQ(values[4], "50");
    EXPECT_EQ(values[5], "200");
    EXPECT_EQ(values[54], "249");
    ExpectReleased();
}

TEST_F(PrinterControlTest, StatusOpensTheLibraryWithTheSystemName)
{
    std::vector<std::string> values;
    // The literal is split because a hex escape takes in every hex digit after it, and the c of
    // cker is one.
    EXPECT_EQ(control.GetPrinterStatus("Dr\xc3\xbc"
                                       "cker",
                                       values),
              0);
    EXPECT_EQ(printer.openedNames, std::vector<std::string>{Sotal::Utf8ToSystem("Dr\xc3\xbc"
                                                                                "cker")});
    // A name that does not convert reaches the library empty.
    EXPECT_EQ(control.GetPrinterStatus(std::string(300, 'n'), values), 0);
    EXPECT_EQ(printer.openedNames.back(), "");
}

TEST_F(PrinterControlTest, StatusFailures)
{
    std::vector<std::string> values;
    printer.statusResult = 0;
    EXPECT_EQ(control.GetPrinterStatus("P", values), 28);
    printer.statusResult = 1;
    // A block of length zero holds no field and counts as a failed status.
    printer.block = [](int) { return Bytes{0x00, 0x00}; };
    EXPECT_EQ(control.GetPrinterStatus("P", values), 28);
    printer.initializes = false;
    EXPECT_EQ(control.GetPrinterStatus("P", values), 33);
    // The third call ended when the library did not initialise, before a status read.
    EXPECT_EQ(printer.statusReads, 2);
    EXPECT_TRUE(values.empty());
    ExpectReleased();
}

const Bytes kHeadCleaning = {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 0x52,
                             0x45, 0x4D, 0x4F, 0x54, 0x45, 0x31, 0x43, 0x48, 0x02,
                             0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00};
const Bytes kNozzleCheck = {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 0x52, 0x45, 0x4D, 0x4F,
                            0x54, 0x45, 0x31, 0x4A, 0x53, 0x10, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x6F,
                            0x7A, 0x7A, 0x6C, 0x65, 0x20, 0x43, 0x68, 0x65, 0x63, 0x6B, 0x00, 0x50,
                            0x50, 0x03, 0x00, 0x00, 0x01, 0x00, 0x4E, 0x43, 0x02, 0x00, 0x00, 0x00,
                            0x1B, 0x00, 0x00, 0x00, 0x0D, 0x0A, 0x0C, 0x1B, 0x40, 0x1B, 0x40, 0x1B,
                            0x28, 0x52, 0x08, 0x00, 0x00, 0x52, 0x45, 0x4D, 0x4F, 0x54, 0x45, 0x31,
                            0x4A, 0x45, 0x01, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00};

std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(PrinterControlTest, MaintenanceSpoolsItsSequenceToAReadyPrinter)
{
    // The sizes guard the tables themselves: a byte lost or added there fails before the
    // comparison.
    ASSERT_EQ(kHeadCleaning.size(), 25u);
    ASSERT_EQ(kNozzleCheck.size(), 81u);
    // The printer's default block is length 3, then field 0x01 with one byte, 4, which these
    // operations take as ready.
    EXPECT_EQ(control.HeadCleaning("P"), 0);
    EXPECT_EQ(script.written, Text(kHeadCleaning));
    script.written.clear();
    EXPECT_EQ(control.NozzleCheck("P"), 0);
    EXPECT_EQ(script.written, Text(kNozzleCheck));
    ExpectReleased();
}

TEST_F(PrinterControlTest, MaintenanceRefusedBeforeAnythingIsSpooled)
{
    using Operation = int (Sotal::PrinterControl::*)(const std::string&);
    for (Operation operation :
         {&Sotal::PrinterControl::HeadCleaning, &Sotal::PrinterControl::NozzleCheck}) {
        // The block stays at state 3 for the rest of the test, yet a failed status read gives 28
        // and a failed start 33.
        printer.block = [](int) { return BlockOf({Field(0x01, {3})}); };
        EXPECT_EQ((control.*operation)("P"), 32);
        printer.statusResult = 0;
        EXPECT_EQ((control.*operation)("P"), 28);
        printer.statusResult = 1;
        printer.initializes = false;
        EXPECT_EQ((control.*operation)("P"), 33);
        printer.initializes = true;
        // A job in the queue: the printer is not even asked.
        const int reads = printer.statusReads;
        script.jobs = {{false, 0}};
        EXPECT_EQ((control.*operation)("P"), 32);
        // State 3 would give 32 as well, so the unchanged read count is what shows that the queue
        // is checked first.
        EXPECT_EQ(printer.statusReads, reads);
        script.jobs.clear();
        EXPECT_TRUE(script.written.empty());
    }
    ExpectReleased();
}

TEST_F(PrinterControlTest, MaintenanceRefusedBySpoolerIsReported)
{
    // A refused document gives 33, a refused page or write 26. A refusal is withdrawn before the
    // next is set, so that each result has one cause.
    script.refuseDocument = true;
    EXPECT_EQ(control.HeadCleaning("P"), 33);
    script.refuseDocument = false;
    script.refusePage = true;
    EXPECT_EQ(control.NozzleCheck("P"), 26);
    script.refusePage = false;
    script.refuseWriteAfter = 0;
    EXPECT_EQ(control.HeadCleaning("P"), 26);
    ExpectReleased();
}

TEST_F(PrinterControlTest, FirmwareVersionFromTheCommandReply)
{
    printer.channelKind = kwapi::kChannelRawWithReply;
    const std::string reply = "@BDC PS\r\nvi:00:AB12KC;X;";
    printer.answers.push_back({static_cast<int>(reply.size()), Bytes(reply.begin(), reply.end())});
    std::string text;
    EXPECT_EQ(control.GetFirmwareVersion("P", text), 0);
    EXPECT_EQ(text, "AB12KC;X");
    // The letters v and i, a length of 1 in two bytes, and the one byte it counts.
    EXPECT_EQ(printer.sent, std::vector<Bytes>{Bytes({0x76, 0x69, 0x01, 0x00, 0x00})});
    printer.initializes = false;
    EXPECT_EQ(control.GetFirmwareVersion("P", text), 33);
    ExpectReleased();
}

} // namespace
