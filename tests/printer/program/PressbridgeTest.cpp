#include "Pressbridge.h"

#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>

namespace {

using pressbridge::Fields;

// Printer operations that answer what the test sets and record their calls.
class FakeOperations final : public Sotal::PrinterOperations {
public:
    std::vector<std::string> calls;
    std::vector<int> printResults; // one per SendPrintfile call, then 0
    int code = 0;
    std::vector<std::string> statusValues{"4", "1", "-1", "ID", "2", "7", "8"};
    std::string firmware = std::string("XX15KC") + '\0';
    std::vector<Sotal::PrinterEntry> printers{{"A, Inc.", "Drv", 2}, {"B", "Drv B", 1}};
    // Every operation raises this many times before it answers.
    int raises = 0;
    bool raiseBadAlloc = false;

    void MaybeRaise()
    {
        if (raises == 0) {
            return;
        }
        --raises;
        if (raiseBadAlloc) {
            throw std::bad_alloc();
        }
        throw std::runtime_error("broken");
    }

    int EnumeratePrinters(std::vector<Sotal::PrinterEntry>& list) override
    {
        MaybeRaise();
        list = printers;
        return code == 0 ? 0 : -1;
    }
    int GetPrinterStatus(const std::string& printer, std::vector<std::string>& values) override
    {
        MaybeRaise();
        calls.push_back("status " + printer);
        if (code == 0) {
            values = statusValues;
        }
        return code;
    }
    int SendPrintfile(const std::string& printer, const std::string& document, int copies,
                      const std::string& path, int parts) override
    {
        MaybeRaise();
        calls.push_back("print " + printer + "|" + document + "|" + std::to_string(copies) + "|" +
                        path + "|" + std::to_string(parts));
        const std::size_t index = printCalls++;
        return index < printResults.size() ? printResults[index] : 0;
    }
    int HeadCleaning(const std::string& printer) override
    {
        MaybeRaise();
        calls.push_back("clean " + printer);
        return code;
    }
    int NozzleCheck(const std::string& printer) override
    {
        MaybeRaise();
        calls.push_back("nozzle " + printer);
        return code;
    }
    int SetCID(const std::string& printer, const std::string& path, int slot) override
    {
        MaybeRaise();
        calls.push_back("setcid " + printer + "|" + path + "|" + std::to_string(slot));
        return code;
    }
    int GetCID(const std::string& printer, const std::string& path, int slot, bool withDate,
               std::string& date) override
    {
        MaybeRaise();
        calls.push_back("getcid " + printer + "|" + path + "|" + std::to_string(slot) + "|" +
                        (withDate ? "date" : "nodate"));
        date = "20240101";
        return code;
    }
    int GetFirmwareVersion(const std::string& printer, std::string& text) override
    {
        MaybeRaise();
        calls.push_back("version " + printer);
        text = firmware;
        return code;
    }

private:
    std::size_t printCalls = 0;
};

struct LoopRun {
    std::string out;
    int exitCode;
};

LoopRun RunLoop(FakeOperations& operations, const std::string& input)
{
    std::istringstream in(input);
    std::ostringstream out;
    pressbridge::Pressbridge program(operations, out);
    // The log goes to standard error. It is captured to keep it out of the test output and then
    // dropped.
    testing::internal::CaptureStderr();
    const int exitCode = pressbridge::RunRequestLoop(in, out, program);
    testing::internal::GetCapturedStderr();
    return {out.str(), exitCode};
}

// The list answer ends in "1" without a line break, so the next "0,SendPrintfile" makes it read
// "10,SendPrintfile". An unknown request prints nothing and gives 5. A bare Exit keeps the last
// result, but "Exit,1" does not end the loop. A missing printer prints 27 while the result is 5,
// so printed code and exit code can differ.
TEST(PressbridgeLoop, AnswersFollowOneAnotherAndTheLastResultIsTheExitCode)
{
    const struct {
        const char* input;
        const char* out;
        int exitCode;
    } cases[] = {
        {"GetPrinterList\nSendPrintfile,P,Doc,1,C:\\a.prn,1\n",
         "2,A, Inc.,Drv,2,B,Drv B,10,SendPrintfile\n", 0},
        {"GetPrinterList", "2,A, Inc.,Drv,2,B,Drv B,1", 0},
        {"Unknown\nExit\n", "", 5},
        {"Exit,1 GetPrinterStatus", "27", 5},
        {"%45xit GetPrinterList", "", 0},
        {"GetPrinterVersion,P\tSSHeadCleaning", "0,XX15KC,20201215", 4},
        {"SendPrintfile,P,Doc,1,,1", "5", 5},
        {"SendPrintfile,P,Doc,1", "5", 5},
        {"HeadCleaning,P NozzleCheck,P SetCID,P,0,x GetCID,P,0,x,1", "5555", 5},
        {"GetPrinterVersion", "27", 5},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        // Fresh for each case, because the count of print calls runs on inside the object.
        FakeOperations operations;
        const LoopRun run = RunLoop(operations, c.input);
        EXPECT_EQ(run.out, c.out) << c.input;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.input;
    }
}

// Fields are split before they are decoded, so "A%2CB" stays one field with a comma in it. The
// "::" in the file field gives two print calls with the same copies and parts.
TEST(PressbridgeRequests, FieldsReachTheOperationsDecoded)
{
    FakeOperations operations;
    const LoopRun run =
        RunLoop(operations, "SendPrintfile,My+Printer,A%2CB,2,C:%5Ca.prn::C:%5Cb.prn,4 "
                            "HeadCleaning,P,9 NozzleCheck,Q,x SetCID,P,1,C:%5Ccid.dat,3 "
                            "GetCID,P,1,C:%5Cout.dat,2,0 GetPrinterStatus,P");
    EXPECT_EQ(operations.calls,
              (std::vector<std::string>{"print My Printer|A,B|2|C:\\a.prn|4",
                                        "print My Printer|A,B|2|C:\\b.prn|4", "clean P", "nozzle Q",
                                        "setcid P|C:\\cid.dat|3", "getcid P|C:\\out.dat|2|nodate",
                                        "status P"}));
    // The date is asked for only with the date flag.
    EXPECT_EQ(run.out, "0,SendPrintfile\n0000,0,4,1,-1,ID,2,7,8,");
}

TEST(PressbridgeRequests, PrintFilesStopAtTheFirstFailure)
{
    FakeOperations operations;
    // The second file fails, so the third is not sent and the single answer carries 30.
    operations.printResults = {0, 30, 0};
    const LoopRun run = RunLoop(operations, "SendPrintfile,P,D,1,a::b::c,1");
    EXPECT_EQ(operations.calls.size(), 2u);
    EXPECT_EQ(run.out, "30,SendPrintfile\n");
    EXPECT_EQ(run.exitCode, 30);
}

TEST(PressbridgeRequests, FailuresAnswerTheirCodes)
{
    FakeOperations operations;
    operations.code = 33;
    const LoopRun run =
        RunLoop(operations, "GetPrinterStatus,P GetPrinterVersion,P HeadCleaning,P,0 "
                            "GetCID,P,0,x,1,1 GetPrinterList");
    // Read as 33 for the status, "33,," for the version, 33 for the cleaning and "33,20240101" for
    // GetCID. The printer list follows in full although its call failed.
    EXPECT_EQ(run.out, "3333,,3333,20240101"
                       "2,A, Inc.,Drv,2,B,Drv B,1");
    EXPECT_EQ(run.exitCode, 10); // the refused listing
}

// A request that raises answers its failure with 153 in its own form, and the
// program reads on.
TEST(PressbridgeRequests, ARequestThatRaisesIsAnsweredAndTheLoopReadsOn)
{
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {"SendPrintfile,P,D,1,a.prn,3", "153,SendPrintfile\n"},
        {"GetPrinterList", "0"},
        {"GetPrinterStatus,P", "153"},
        {"HeadCleaning,P,0", "153"},
        {"NozzleCheck,P,0", "153"},
        {"SetCID,P,0,c.dat,1", "153"},
        {"GetCID,P,0,c.dat,1,1", "153,"},
        {"GetPrinterVersion,P", "153,,"},
    };
    for (const bool badAlloc : {false, true}) {
        for (const auto& c : cases) {
            FakeOperations operations;
            operations.raises = 1;
            operations.raiseBadAlloc = badAlloc;
            const LoopRun broken = RunLoop(operations, c.request);
            EXPECT_EQ(broken.out, c.answer) << c.request;
            EXPECT_EQ(broken.exitCode, 153) << c.request;

            operations.raises = 1;
            const LoopRun next = RunLoop(operations, std::string(c.request) + " HeadCleaning,P,0");
            EXPECT_EQ(next.out, std::string(c.answer) + "0") << c.request;
            EXPECT_EQ(next.exitCode, 0) << c.request;
        }
    }
}

TEST(PressbridgeRequests, ShortVersionTextFailsWithOne)
{
    FakeOperations operations;
    // The query itself succeeds, so the 1 comes from reading a text of four bytes.
    operations.firmware = std::string("AB1") + '\0';
    const LoopRun run = RunLoop(operations, "GetPrinterVersion,P");
    EXPECT_EQ(run.out, "1,,");
    EXPECT_EQ(run.exitCode, 1);
}

TEST(PressbridgeLoop, LogsEveryTokenAndEveryCompletedRequest)
{
    FakeOperations operations;
    std::istringstream in("GetPrinterStatus,P Bad Exit");
    std::ostringstream out;
    pressbridge::Pressbridge program(operations, out);
    testing::internal::CaptureStderr();
    pressbridge::RunRequestLoop(in, out, program);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* message : {"\tmain:", "\tPressbridge start: GetPrinterStatus,P\n",
                                "\tPressbridge::GetPrinterStatus:", "\t0,4,1,-1,ID,2,7,8,\n",
                                "\trequest completed: 0\n", "\tPressbridge start: Bad\n",
                                "\trequest completed: 5\n", "\tPressbridge start: Exit\n"}) {
        EXPECT_NE(log.find(message), std::string::npos) << message << "\n" << log;
    }
    // Searches from the Exit line onwards: Exit is logged as started but not as completed. The
    // loop above has already checked that the line exists, without which this search would find
    // nothing and prove nothing.
    EXPECT_EQ(log.find("request completed", log.find("start: Exit")), std::string::npos);
}

} // namespace
