#include "Pressbridge.h"

#include "FirmwareVersion.h"
#include "RequestToken.h"
#include "base/ResultCodes.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "traced/Exceptions.h"

#include <exception>
#include <istream>

namespace pressbridge {
namespace {

using Sotal::Result::kMalformedRequest;

// The short answer of the status and version requests, which the host reads
// as their failure.
constexpr const char* kShortAnswerOfQueries = "27";
constexpr const char* kShortAnswer = "5";

std::string Code(int code)
{
    return std::to_string(code);
}

// What a request that raised answers: its failure answer with "any other
// failure", in the form the host reads for that request. The listing's
// failure is an empty list.
std::string BrokenRequestAnswer(const std::string& name)
{
    std::string code = Code(Sotal::Result::kOtherFailure);
    if (name == "SendPrintfile") {
        return code + ",SendPrintfile\n";
    }
    if (name == "GetPrinterList") {
        return "0";
    }
    if (name == "GetCID") {
        return code + ",";
    }
    if (name == "GetPrinterVersion") {
        return code + ",,";
    }
    if (name == "SSHeadCleaning") {
        return "";
    }
    return code;
}

void LogBrokenRequest(const std::string& name, const char* what, const std::exception* error)
{
    corvid::LogLine("main", __LINE__, corvid::FormatString("%s failed: %s", name.c_str(), what));
    if (error != nullptr) {
        traced::PrintBacktrace(traced::TraceOf(*error));
    }
}

} // namespace

// Both references are kept, not copied, so the operations and the stream must outlive this object.
// The table's keys are the exact request names, upper and lower case distinguished.
Pressbridge::Pressbridge(Sotal::PrinterOperations& printers, std::ostream& out)
    : printers_(printers), out_(out), table_{
                                          {"SendPrintfile", &Pressbridge::SendPrintfile},
                                          {"GetPrinterList", &Pressbridge::GetPrinterList},
                                          {"GetPrinterStatus", &Pressbridge::GetPrinterStatus},
                                          {"HeadCleaning", &Pressbridge::HeadCleaning},
                                          {"NozzleCheck", &Pressbridge::NozzleCheck},
                                          {"SSHeadCleaning", &Pressbridge::SSHeadCleaning},
                                          {"SetCID", &Pressbridge::SetCID},
                                          {"GetCID", &Pressbridge::GetCID},
                                          {"GetPrinterVersion", &Pressbridge::GetPrinterVersion},
                                      }
{
}

int Pressbridge::Handle(const Fields& fields)
{
    if (fields.empty()) {
        return kMalformedRequest;
    }
    auto handler = table_.find(fields[0]);
    if (handler == table_.end()) {
        return kMalformedRequest;
    }
    // A request that raises is answered like one that failed, and the host
    // can go on sending requests: the program lives as long as its input.
    try {
        return (this->*handler->second)(fields);
    } catch (const std::exception& error) {
        LogBrokenRequest(fields[0], error.what(), &error);
    } catch (...) {
        LogBrokenRequest(fields[0], "unknown exception", nullptr);
    }
    out_ << BrokenRequestAnswer(fields[0]);
    return Sotal::Result::kOtherFailure;
}

// The written text and the returned code can differ: a status request without a printer name
// writes "27", yet the result and the log carry kMalformedRequest.
int Pressbridge::ShortAnswer(const char* label, const char* answer)
{
    out_ << answer;
    corvid::LogLine(label, __LINE__, Code(kMalformedRequest));
    return kMalformedRequest;
}

int Pressbridge::SendPrintfile(const Fields& fields)
{
    constexpr const char* kLabel = "Pressbridge::SendPrintfile";
    if (fields.size() < 6) {
        return ShortAnswer(kLabel, kShortAnswer);
    }
    // The field is already percent-decoded, so "%3A%3A" separates paths just as "::" does.
    // "a.prn::b.prn" gives two files, sent in that order with the same copies and parts; an empty
    // field gives none and counts as a short request.
    const std::vector<std::string> paths = SplitPieces(fields[4], "::");
    if (paths.empty()) {
        return ShortAnswer(kLabel, kShortAnswer);
    }
    const int copies = ReadInteger(fields[3]);
    const int parts = ReadInteger(fields[5]);
    int code = Sotal::Result::kSuccess;
    for (const auto& path : paths) {
        code = printers_.SendPrintfile(fields[1], fields[2], copies, path, parts);
        // The first failure ends the run and its code becomes the answer. Files before it have
        // already been handed over and are not taken back.
        if (code != 0) {
            break;
        }
    }
    // Unlike the other answers, this one repeats the request name and ends with a line break, for
    // example "0,SendPrintfile".
    const std::string answer = Code(code) + ",SendPrintfile";
    out_ << answer << '\n';
    corvid::LogLine(kLabel, __LINE__, answer);
    return code;
}

int Pressbridge::GetPrinterList(const Fields& /*fields*/)
{
    std::vector<Sotal::PrinterEntry> printers;
    // A refused listing answers an empty list; its code shows in the log and
    // in the exit code.
    const int listed = printers_.EnumeratePrinters(printers);
    // The count comes first, then three fields for each printer, so two printers make seven
    // fields. Names are not escaped: a comma inside one would read as a field boundary.
    std::string answer = Code(static_cast<int>(printers.size()));
    for (const auto& printer : printers) {
        answer += "," + printer.name + "," + printer.driver + "," + Code(printer.connection);
    }
    out_ << answer;
    corvid::LogLine("Pressbridge::GetPrinterList", __LINE__,
                    corvid::FormatString("%s", answer.c_str()));
    // Whatever code the listing failed with, the result is kSpoolerFailure.
    return listed == 0 ? Sotal::Result::kSuccess : Sotal::Result::kSpoolerFailure;
}

int Pressbridge::GetPrinterStatus(const Fields& fields)
{
    constexpr const char* kLabel = "Pressbridge::GetPrinterStatus";
    if (fields.size() < 2) {
        return ShortAnswer(kLabel, kShortAnswerOfQueries);
    }
    std::vector<std::string> values;
    const int code = printers_.GetPrinterStatus(fields[1], values);
    if (code != 0) {
        // A failure is the bare code without a comma, which sets it apart from the "0," that
        // starts a success.
        out_ << Code(code);
        corvid::LogLine(kLabel, __LINE__, Code(code));
        return code;
    }
    std::string text;
    for (const auto& value : values) {
        // Each value brings its own comma, so the answer ends with one: values 3 and 7 give
        // "0,3,7,", and no values give "0,".
        text += value + ",";
    }
    out_ << "0," << text;
    corvid::LogLine(kLabel, __LINE__, corvid::FormatString("%d,%s", code, text.c_str()));
    return code;
}

int Pressbridge::HeadCleaning(const Fields& fields)
{
    return Maintenance(fields, "Pressbridge::HeadCleaning",
                       &Sotal::PrinterOperations::HeadCleaning);
}

int Pressbridge::NozzleCheck(const Fields& fields)
{
    return Maintenance(fields, "Pressbridge::NozzleCheck", &Sotal::PrinterOperations::NozzleCheck);
}

// The operation comes as a member pointer to a virtual method, so the call still reaches the
// implementation behind printers_. The third field must be present although its value has no
// effect.
int Pressbridge::Maintenance(const Fields& fields, const char* label,
                             int (Sotal::PrinterOperations::*operation)(const std::string&))
{
    if (fields.size() < 3) {
        return ShortAnswer(label, kShortAnswer);
    }
    ReadInteger(fields[2]); // read, not used
    const int code = (printers_.*operation)(fields[1]);
    out_ << Code(code);
    corvid::LogLine(label, __LINE__, Code(code));
    return code;
}

int Pressbridge::SSHeadCleaning(const Fields& /*fields*/)
{
    // Writes no answer at all; the refusal shows only in the returned code.
    return Sotal::Result::kNotSupported;
}

int Pressbridge::SetCID(const Fields& fields)
{
    constexpr const char* kLabel = "Pressbridge::SetCID";
    if (fields.size() < 5) {
        return ShortAnswer(kLabel, kShortAnswer);
    }
    ReadInteger(fields[2]); // read, not used
    const int code = printers_.SetCID(fields[1], fields[3], ReadInteger(fields[4]));
    out_ << Code(code);
    corvid::LogLine(kLabel, __LINE__, Code(code));
    return code;
}

int Pressbridge::GetCID(const Fields& fields)
{
    constexpr const char* kLabel = "Pressbridge::GetCID";
    if (fields.size() < 6) {
        return ShortAnswer(kLabel, kShortAnswer);
    }
    ReadInteger(fields[2]); // read, not used
    const bool withDate = ReadInteger(fields[5]) != 0;
    std::string date;
    const int code = printers_.GetCID(fields[1], fields[3], ReadInteger(fields[4]), withDate, date);
    // Keeps the date field empty unless the request asked for it, whatever the operation left
    // there. The comma is written either way, so the answer has two fields even on failure.
    if (!withDate) {
        date.clear();
    }
    out_ << Code(code) << "," << date;
    corvid::LogLine(kLabel, __LINE__, corvid::FormatString("%d,%s", code, date.c_str()));
    return code;
}

int Pressbridge::GetPrinterVersion(const Fields& fields)
{
    constexpr const char* kLabel = "Pressbridge::GetPrinterVersion";
    if (fields.size() < 2) {
        return ShortAnswer(kLabel, kShortAnswerOfQueries);
    }
    std::string text;
    const int query = printers_.GetFirmwareVersion(fields[1], text);
    // A version text "XX15N3" holds day 15, year letter N (2023) and month 3, and answers
    // "0,XX15N3,20230315". A query that succeeds with fewer than 6 characters answers "1,,".
    const FirmwareVersion firmware = ReadFirmwareVersion(query, text);
    if (firmware.code != 0) {
        // Logs the printer's own code, which is 0 when the query went well but its text was too
        // short; the line logged further down has the answered code.
        corvid::LogLine(kLabel, __LINE__, Code(query));
    }
    out_ << Code(firmware.code) << "," << firmware.version << "," << firmware.date;
    corvid::LogLine(kLabel, __LINE__,
                    corvid::FormatString("%d,%s,%s", firmware.code, firmware.version.c_str(),
                                         firmware.date.c_str()));
    return firmware.code;
}

int RunRequestLoop(std::istream& in, std::ostream& out, Pressbridge& program)
{
    int last = Sotal::Result::kSuccess;
    std::string token;
    for (;;) {
        // Every answer reaches the host before the program waits for more.
        out.flush();
        if (!(in >> token)) {
            break;
        }
        corvid::LogLine("main", __LINE__,
                        corvid::FormatString("Pressbridge start: %s", token.c_str()));
        Fields fields;
        bool split = true;
        try {
            fields = SplitRequest(token);
        } catch (const std::exception& error) {
            // A token that cannot even be split names no request to answer.
            LogBrokenRequest("request", error.what(), &error);
            split = false;
        }
        if (split && fields.size() == 1 && fields[0] == "Exit") {
            break;
        }
        last = split ? program.Handle(fields) : Sotal::Result::kOtherFailure;
        corvid::LogLine("main", __LINE__, corvid::FormatString("request completed: %d", last));
    }
    out.flush();
    return last;
}

} // namespace pressbridge
