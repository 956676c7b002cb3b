// What the host reads from the printer program's requests run through the
// printer operations on a fake spooler and a scripted printer library: the
// connection of each printer in the printer list, and the log lines of the
// print watch's outcomes.
#include "FakePrinterLibrary.h"
#include "FakeSpooler.h"
#include "Pressbridge.h"
#include "TempFolder.h"
#include "control/PrinterControl.h"
#include "corvid/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

using printer_test::BlockOf;
using printer_test::Bytes;
using printer_test::Field;
using printer_test::JobField;

struct Answer {
    std::string out;
    std::string log; // standard error
};

Answer RunRequests(Sotal::PrinterOperations& operations, const std::string& input)
{
    std::istringstream in(input);
    std::ostringstream out;
    pressbridge::Pressbridge program(operations, out);
    testing::internal::CaptureStderr();
    pressbridge::RunRequestLoop(in, out, program);
    return {out.str(), testing::internal::GetCapturedStderr()};
}

// "label<TAB>message" of every log line: the fields after the process id
// and the time, the label without its source line.
std::vector<std::string> LabelledMessages(const std::string& log)
{
    std::vector<std::string> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 4)
            out.push_back(fields[2].substr(0, fields[2].rfind(':')) + "\t" + fields[3]);
    }
    return out;
}

TEST(PrinterListAnswer, OnlyAPortBeginningWithUsbIsAUsbConnection)
{
    const struct {
        const char* port;
        char connection;
    } cases[] = {
        {"USB001", '2'},   {"USB", '2'},    {"USB://maker/model", '2'},
        {"USBPRINT", '2'}, {"US", '1'},     {"US001", '1'},
        {"USX001", '1'},   {"UB001", '1'},  {"usb001", '1'},
        {"Usb001", '1'},   {"uSB001", '1'}, {" USB001", '1'},
        {"XUSB001", '1'},  {"LPT1:", '1'},  {"FILE:/tmp/x.prn", '1'},
        {"", '1'},
    };
    for (const auto& c : cases) {
        printer_test::SpoolerScript script;
        script.listing = {{"Corvid Printer", "Corvid Driver", c.port}};
        printer_test::FakeSpooler spooler(script);
        Sotal::PrinterControl control(spooler);
        EXPECT_EQ(RunRequests(control, "GetPrinterList").out,
                  std::string("1,Corvid Printer,Corvid Driver,") + c.connection)
            << '"' << c.port << '"';
    }
}

class PrintWatchLog : public ::testing::Test {
protected:
    PrintWatchLog()
    {
        script.printers = {"P"};
        folder.Write("chart.prn", "print data");
    }

    Answer Print()
    {
        return RunRequests(control, "SendPrintfile,P,Chart+1,1," +
                                        Encoded((folder.Path() / "chart.prn").string()) + ",1");
    }

    // A request field: every byte but letters, digits and path separators
    // percent-encoded.
    static std::string Encoded(const std::string& text)
    {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '/' || c == '\\' || c == '.' || c == ':')
                out += static_cast<char>(c);
            else
                out += corvid::FormatString("%%%02x", c);
        }
        return out;
    }

    corvid::test::ManualClockScope time;
    corvid::test::TempFolder folder;
    printer_test::SpoolerScript script;
    printer_test::FakeSpooler spooler{script};
    printer_test::ScriptedPrinter printer;
    Sotal::PrinterControl control{spooler, printer_test::LibrariesOf(time.clock, printer)};
};

TEST_F(PrintWatchLog, EveryOutcomeOfTheWatchWithItsLogLine)
{
    const std::string label = "Sotal::PrinterControl::SendPrintfile\t";
    const Bytes ready = BlockOf({Field(0x01, {4})});
    const Bytes printing = BlockOf({Field(0x01, {4}), JobField("Chart 1")});
    const Bytes failing = BlockOf({Field(0x01, {0}), JobField("Chart 1")});
    // The status query and the gate read twice before the watches; then
    // the arrival watch's first read, and the completion watch's reads.
    const struct {
        const char* what;
        int failingRead;  // the status read that fails, -1 for none
        Bytes completion; // what the completion watch sees after the first read
        const char* answer;
        const char* watchLog; // the last watch line logged, nullptr for none
    } cases[] = {
        {"printed", -1, ready, "0,SendPrintfile\n", nullptr},
        {"status lost while arriving", 2, printing, "28,SendPrintfile\n", nullptr},
        {"status lost while printing", 4, printing, "28,SendPrintfile\n", "GetStatus error"},
        {"error while printing", -1, failing, "26,SendPrintfile\n", "PrinterErrorState @ Printing"},
    };
    for (const auto& c : cases) {
        printer.statusReads = 0;
        printer.block = [&](int read) -> const Bytes& {
            printer.statusResult = read == c.failingRead ? 0 : 1;
            if (read < 2)
                return ready;
            return read < 4 ? printing : c.completion;
        };
        const Answer answer = Print();
        EXPECT_EQ(answer.out, c.answer) << c.what;
        const std::vector<std::string> messages = LabelledMessages(answer.log);
        for (const char* text : {"GetStatus error", "PrinterErrorState @ Printing"}) {
            const bool expected = c.watchLog != nullptr && std::string(c.watchLog) == text;
            EXPECT_EQ(std::count(messages.begin(), messages.end(), label + text), expected ? 1 : 0)
                << c.what << ": " << text << "\n"
                << answer.log;
        }
        printer.statusResult = 1;
    }
}

} // namespace
