// Each operation that talks to the printer itself opens its own connection to
// the printer's bidirectional library and releases it on every return path
// (the connection's destructor), before it answers.
#include "control/PrinterControl.h"

#include "base/PrinterName.h"
#include "base/ResultCodes.h"
#include "control/FirmwareText.h"
#include "control/JobField.h"
#include "control/PrintWatch.h"
#include "control/RemoteModeCommands.h"
#include "control/SpoolResult.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "platform/Time.h"
#include "spool/Spooling.h"

#include <algorithm>

namespace Sotal {
namespace {

constexpr const char* kStatusLabel = "Sotal::PrinterControl::GetPrinterStatus";
constexpr const char* kPrintLabel = "Sotal::PrinterControl::SendPrintfile";
constexpr const char* kSetCidLabel = "Sotal::PrinterControl::SetCID";
constexpr const char* kGetCidLabel = "Sotal::PrinterControl::GetCID";
constexpr const char* kCheckCidLabel = "Sotal::PrinterControl::CheckCID";

// Bytes of the identification text and of the byte list that are reported.
constexpr std::size_t kIdentificationChars = 10;
constexpr std::size_t kByteListMax = 50;

// A status read into reply on a fresh exchange; false when there is no
// library or the read gives nothing.
bool ReadStatus(IPrinterLibrary& library, StatusReply& reply)
{
    return library.ReadStatus(reply) > 0;
}

// A field of 14 bytes carries 14 - 9 = 5 name bytes, so "Chart" names the document "Chart 12". A
// missing field, or one above 37 bytes, counts as no job: the arrival watch then goes on waiting,
// while the completion watch takes the job as gone.
bool ShowsJob(const StatusReply& reply, const std::string& documentName)
{
    const auto job = reply.FindField({StatusField::kCurrentJob});
    return job && job->size <= kMaxJobFieldSize && JobFieldNamesDocument(*job, documentName);
}

// Adds five entries and then one for each reported list byte, so a list of 3 bytes adds 8. The
// answer is read by position, which is why a missing field still gets its entry. What values held
// before is kept.
void AppendStatusValues(const StatusReply& reply, std::vector<std::string>& values)
{
    values.push_back(std::to_string(reply.FirstDataByte(StatusField::kStatusCode)));
    values.push_back(std::to_string(reply.FirstDataByte(StatusField::kSecondValue)));
    values.push_back(std::to_string(reply.GetBlackInkType()));

    std::string identification;
    if (const auto field = reply.FindField(
            {StatusField::kIdentificationAlternative, StatusField::kIdentification})) {
        // The limit counts field bytes, not characters kept: zeros within the first 10 are skipped
        // and do not end the text, so 'A', 0, 'B' gives "AB".
        const std::size_t count = std::min(field->size, kIdentificationChars);
        for (std::size_t i = 0; i < count; ++i) {
            if (field->data[i] != 0) {
                identification.push_back(static_cast<char>(field->data[i]));
            }
        }
    }
    values.push_back(identification);

    const auto list = reply.FindField({StatusField::kByteList});
    // A missing list counts as 0, which also keeps the loop below from reading through it. With 60
    // bytes in the list, both the count and the values stop at 50.
    const std::size_t count = list ? std::min(list->size, kByteListMax) : 0;
    values.push_back(std::to_string(count));
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(std::to_string(list->data[i]));
    }
}

} // namespace

// The spooler is kept by reference and must outlive this object, while the watch settings are
// copied. Empty functions are replaced here, so the other methods call libraries_ and cidHeaders_
// without testing them.
PrinterControl::PrinterControl(platform::Spooler& spooler, LibraryFactory libraries,
                               CidHeaderReader cidHeaders, const WatchSettings& watch)
    : spooler_(spooler), libraries_(std::move(libraries)), cidHeaders_(std::move(cidHeaders)),
      watch_(watch)
{
    if (!libraries_) {
        libraries_ = [] { return std::make_unique<IPrinterLibrary>(); };
    }
    if (!cidHeaders_) {
        cidHeaders_ = [](const CidBytes& cid, tesk1::CidHeader& header) {
            return ReadCidHeaderWithChartLibrary(cid, header, kGetCidLabel);
        };
    }
}

// Each call makes a new connection and hands it to the caller, whose pointer ends it. One that
// does not open is destroyed here. The factory must not give null, because its result is used at
// once.
std::unique_ptr<IPrinterLibrary> PrinterControl::Open(const PrinterName& printer)
{
    auto library = libraries_();
    if (!library->Open(printer.system)) {
        return nullptr;
    }
    return library;
}

// The queue comes first, so waiting jobs are answered without a connection to the printer being
// opened.
int PrinterControl::OpenAfterQueueCheck(const PrinterName& printer,
                                        std::unique_ptr<IPrinterLibrary>& library,
                                        StatusReply& reply)
{
    const int queue = CheckJobQueue(printer);
    if (queue != 0) {
        return queue;
    }
    return OpenAndReadStatus(printer, library, reply);
}

// After kOpenFailed the pointer is null. After kStatusReadFailed it still holds the open library,
// which lasts until the caller's pointer is reset or goes out of scope.
int PrinterControl::OpenAndReadStatus(const PrinterName& printer,
                                      std::unique_ptr<IPrinterLibrary>& library, StatusReply& reply)
{
    library = Open(printer);
    if (!library) {
        return Result::kOpenFailed;
    }
    return ReadStatus(*library, reply) ? Result::kSuccess : Result::kStatusReadFailed;
}

// The status serves only the ready test and is then dropped. A printer that is not ready gives
// kBusy here, the same code as a queue with waiting jobs; SendPrintfile makes its own test and
// answers kNotReady.
int PrinterControl::OpenReady(const PrinterName& printer, std::unique_ptr<IPrinterLibrary>& library)
{
    StatusReply reply;
    const int result = OpenAndReadStatus(printer, library, reply);
    if (result != 0) {
        return result;
    }
    return reply.IsStatusReady() ? Result::kSuccess : Result::kBusy;
}

int PrinterControl::EnumeratePrinters(std::vector<PrinterEntry>& list)
{
    return Sotal::EnumeratePrinters(spooler_, list);
}

// The job has no file and no document name, as it serves only to count what waits in the queue. A
// count of 2 gives kBusy, while a negative count is an internal code: -3 gives kSpoolerFailure.
int PrinterControl::CheckJobQueue(const PrinterName& printer)
{
    auto job = CreatePrintJob(printer.system, std::string(), std::string());
    if (!job) {
        return Result::kPreparingJobFailed;
    }
    const int pending = CountPendingJobs(spooler_, *job);
    if (pending == 0) {
        return Result::kSuccess;
    }
    return pending > 0 ? Result::kBusy : ResultOfSpoolCode(pending);
}

int PrinterControl::GetPrinterStatus(const std::string& printerName,
                                     std::vector<std::string>& values)
{
    return StatusValues(PrinterName(printerName), values);
}

// Values are appended only after the status has been read, so a failure leaves the caller's list
// as it was.
int PrinterControl::StatusValues(const PrinterName& printer, std::vector<std::string>& values)
{
    auto library = Open(printer);
    if (!library) {
        return Result::kOpenFailed;
    }
    CORVID_LOG(kStatusLabel, "");
    StatusReply reply;
    if (!ReadStatus(*library, reply)) {
        return Result::kStatusReadFailed;
    }
    AppendStatusValues(reply, values);
    return Result::kSuccess;
}

// Control runs through a first status read, the queue check, a second connection with its own
// status, the spooling and the two watches. The second connection stays open until the return,
// since both watches read the status through it.
int PrinterControl::SendPrintfile(const std::string& printerName, const std::string& documentName,
                                  int copies, const std::string& filePath, int parts)
{
    const PrinterName printer(printerName);
    // Only the result code of this first read counts and its values are dropped. A printer that
    // cannot be opened or read is thus answered before its queue is looked at, and this connection
    // has ended by then.
    std::vector<std::string> scratch;
    int result = StatusValues(printer, scratch);
    if (result != 0) {
        return result;
    }
    std::unique_ptr<IPrinterLibrary> library;
    StatusReply reply;
    result = OpenAfterQueueCheck(printer, library, reply);
    if (result != 0) {
        return result;
    }
    if (reply.FirstDataByte(StatusField::kStatusCode) != kStatusReady) {
        return Result::kNotReady;
    }
    auto job = CreatePrintJob(printer.system, filePath, documentName);
    if (!job) {
        return Result::kPreparingJobFailed;
    }
    CORVID_LOG(kPrintLabel, corvid::FormatString("%s %s", printer.utf8.c_str(), filePath.c_str()));
    const int printed = Print(spooler_, job.get(), copies, parts);
    // Released before the watches, which may run for hours, so that the job is not held all that
    // time.
    job.reset();
    if (printed != 0) {
        CORVID_LOG(kPrintLabel, corvid::FormatString("error printResult = %d", printed));
        // Only 0 goes on to the watches. A positive result is answered as success without
        // watching, and a negative one is translated.
        return printed > 0 ? Result::kSuccess : ResultOfSpoolCode(printed);
    }
    result = WatchJobArrival(*library, reply, documentName);
    if (result != 0) {
        return result;
    }
    CORVID_LOG(kPrintLabel, "");
    return WatchJobCompletion(*library, reply, documentName);
}

// Until the printer's status shows the job, for at most 120 seconds.
int PrinterControl::WatchJobArrival(IPrinterLibrary& library, StatusReply& reply,
                                    const std::string& documentName)
{
    const std::uint64_t start = platform::NowMs();
    for (;;) {
        // The bound is tested only at the start of a turn, so a turn begun just before 120 s still
        // runs to its end and can find the job.
        if (platform::NowMs() - start > kArrivalTimeoutMs) {
            return Result::kJobNotArrived;
        }
        if (!ReadStatus(library, reply)) {
            return Result::kStatusReadFailed;
        }
        // The pause stands between the read and the test, so the job is judged by the status from
        // before it. Even a job shown at the first read is answered about a second later.
        platform::SleepMs(kArrivalPollMs);
        if (ShowsJob(reply, documentName)) {
            return Result::kSuccess;
        }
    }
}

// Until the job leaves the printer's status. A job still shown when the
// bound has passed has not printed as it should: the printer keeps it, or its
// status stopped changing.
int PrinterControl::WatchJobCompletion(IPrinterLibrary& library, StatusReply& reply,
                                       const std::string& documentName)
{
    // The completion bound has its own clock, so the time the job took to arrive does not count
    // against it.
    const std::uint64_t start = platform::NowMs();
    for (;;) {
        if (platform::NowMs() - start > watch_.completionTimeoutMs) {
            const auto seconds = static_cast<unsigned>(watch_.completionTimeoutMs / 1000);
            CORVID_LOG(kPrintLabel, corvid::FormatString("job still shown after %u s", seconds));
            return Result::kPrintingError;
        }
        if (!ReadStatus(library, reply)) {
            CORVID_LOG(kPrintLabel, "GetStatus error");
            return Result::kStatusReadFailed;
        }
        // Tested before the pause and before the job is looked for: a status code of 0 ends the
        // watch at once, even when the same status no longer shows the job.
        if (reply.FirstDataByte(StatusField::kStatusCode) == 0) {
            CORVID_LOG(kPrintLabel, "PrinterErrorState @ Printing");
            return Result::kPrintingError;
        }
        platform::SleepMs(kCompletionPollMs);
        // One status without the job is enough to end the watch as a success, 5 seconds after that
        // status was read.
        if (!ShowsJob(reply, documentName)) {
            return Result::kSuccess;
        }
    }
}

// The library opened here only proves that the printer is ready. The sequence itself goes through
// the spooler, and the result tells whether the spooler took it, not whether the printer carried
// it out.
int PrinterControl::SendMaintenance(const PrinterName& printer, const char* label,
                                    const std::vector<std::uint8_t>& sequence)
{
    int result = CheckJobQueue(printer);
    if (result != 0) {
        return result;
    }
    std::unique_ptr<IPrinterLibrary> library;
    result = OpenReady(printer, library);
    if (result != 0) {
        return result;
    }
    CORVID_LOG(label, "");
    // A sequence the spooler did not take is not done: say why.
    const int spooled = SpoolRawData(spooler_, printer.system, sequence);
    return spooled == 0 ? Result::kSuccess : ResultOfSpoolCode(spooled);
}

int PrinterControl::HeadCleaning(const std::string& printerName)
{
    return SendMaintenance(PrinterName(printerName), "Sotal::PrinterControl::HeadCleaning",
                           HeadCleaningSequence());
}

int PrinterControl::NozzleCheck(const std::string& printerName)
{
    return SendMaintenance(PrinterName(printerName), "Sotal::PrinterControl::NozzleCheck",
                           NozzleCheckSequence());
}

// The channel kind picks the call, and expectEcho matters only on the SNMP side. What the calls
// return is not used: callers judge by the count, which stays 0 unless the library sets it.
std::size_t PrinterControl::ExchangeCid(IPrinterLibrary& library, bool snmpChannel,
                                        const CidBytes& command, ReplyBuffer& reply,
                                        bool expectEcho)
{
    std::size_t received = 0;
    if (snmpChannel) {
        library.SendCommand(command.data(), command.size(), reply, expectEcho, &received);
    } else {
        library.Exchange(command.data(), command.size(), reply, false, false, &received);
    }
    return received;
}

// The flag in snmp may be used only after kSuccess. It decides both the command name and the call
// ExchangeCid makes, so the two must come from the same answer.
int PrinterControl::OpenForCidExchange(const PrinterName& printer,
                                       std::unique_ptr<IPrinterLibrary>& library, bool& snmp)
{
    int result = CheckJobQueue(printer);
    if (result != 0) {
        return result;
    }
    result = OpenReady(printer, library);
    if (result != 0) {
        return result;
    }
    return library->GetChannelKind(snmp) ? Result::kSuccess : Result::kChannelKindFailed;
}

// The printer is checked before the file is read, so a busy printer is reported even when the path
// is bad. The write and the read-back use two connections, one after the other.
int PrinterControl::SetCID(const std::string& printerName, const std::string& cidPath, int slot)
{
    const PrinterName printer(printerName);
    std::unique_ptr<IPrinterLibrary> library;
    bool snmp = false;
    const int result = OpenForCidExchange(printer, library, snmp);
    if (result != 0) {
        return result;
    }
    CidBytes cid;
    if (!ReadCidFile(cidPath, kMaxCidSize, cid)) {
        return Result::kCidFileOpenFailed;
    }
    // ReadCidFile gives at most kMaxCidSize + 1 bytes, so a size above the limit means the file
    // was too large and its bytes are incomplete. Nothing has been sent to the printer yet.
    if (cid.empty() || cid.size() > kMaxCidSize) {
        return Result::kOtherFailure;
    }
    const CidBytes command = CidWriteCommand(CidCommandName(snmp), slot, cid);
    CORVID_LOG(kSetCidLabel, "");
    // What the printer says to the write is not its word on the slot: the
    // slot is read back, when its reply can come whole.
    ReplyBuffer reply{};
    ExchangeCid(*library, snmp, command, reply, true);
    // Must be worked out before the release below, because it needs the library's settings.
    const std::size_t largest = LargestCidReadWhole(snmp, library->Settings());
    // Ends this connection before CheckCID opens its own to the same printer.
    library.reset();
    if (cid.size() > largest) {
        CORVID_LOG(kSetCidLabel,
                   corvid::FormatString("CID of %u bytes written, not checked: its read-back "
                                        "cannot come whole on this channel (at most %u bytes)",
                                        unsigned(cid.size()), unsigned(largest)));
        // The write command has already gone out here, so this failure does not mean that the slot
        // kept its old content.
        return Result::kOtherFailure;
    }
    return CheckCID(printer, slot, cid);
}

int PrinterControl::GetCID(const std::string& printerName, const std::string& outputPath, int slot,
                           bool withDate, std::string& date)
{
    date.clear();
    const PrinterName printer(printerName);
    std::unique_ptr<IPrinterLibrary> library;
    bool snmp = false;
    const int result = OpenForCidExchange(printer, library, snmp);
    if (result != 0) {
        return result;
    }
    // The same name goes into the command and into the parsing of the reply, so both must use this
    // one value.
    const std::string name = CidCommandName(snmp);
    CORVID_LOG(kGetCidLabel, "");
    ReplyBuffer reply{};
    const std::size_t received =
        ExchangeCid(*library, snmp, CidReadCommand(name, slot), reply, false);
    // The reply is in memory by now, so the printer is let go before the parsing, the chart
    // library and the file work.
    library.reset();
    const auto cid = CidOfReply(reply, received, name, slot);
    if (!cid) {
        return Result::kCidReplyMalformed;
    }
    // The date comes before the file: when it cannot be read, nothing is written to outputPath.
    // When only the writing fails, date is already filled.
    if (withDate && !CidDate(*cid, slot, date)) {
        return Result::kOtherFailure;
    }
    CORVID_LOG(kGetCidLabel, "CID Date:" + date);
    return WriteCidFile(outputPath, *cid) ? Result::kSuccess : Result::kOtherFailure;
}

// Slot 2 has a fixed date, so its CID bytes are not looked at and the header reader is not called.
bool PrinterControl::CidDate(const CidBytes& cid, int slot, std::string& date)
{
    if (slot == 2) {
        date = kSlot2CidDate;
        return true;
    }
    tesk1::CidHeader header{};
    if (!cidHeaders_(cid, header)) {
        return false;
    }
    date = CidDateText(header);
    return true;
}

// Opens a new connection and tests readiness again, but not the queue, which SetCID checked before
// writing. The channel kind is also asked anew, as it is taken from the connection in use.
int PrinterControl::CheckCID(const PrinterName& printer, int slot, const CidBytes& expected)
{
    if (expected.empty()) {
        return Result::kOtherFailure;
    }
    std::unique_ptr<IPrinterLibrary> library;
    const int result = OpenReady(printer, library);
    if (result != 0) {
        return result;
    }
    CORVID_LOG(kCheckCidLabel, "");
    bool snmp = false;
    if (!library->GetChannelKind(snmp)) {
        return Result::kChannelKindFailed;
    }
    const std::string name = CidCommandName(snmp);
    ReplyBuffer reply{};
    const std::size_t received =
        ExchangeCid(*library, snmp, CidReadCommand(name, slot), reply, false);
    library.reset();
    // A reply cut short proves nothing about the slot, so it is kept apart from a real difference,
    // which alone leaves the switch and becomes kCidMismatch.
    switch (CompareReadBack(reply, received, name, slot, expected)) {
    case CidReadBack::Holds:
        return Result::kSuccess;
    case CidReadBack::CutShort:
        CORVID_LOG(kCheckCidLabel, "the read-back came cut short: the slot is not checked");
        return Result::kOtherFailure;
    case CidReadBack::Differs:
        break;
    }
    return Result::kCidMismatch;
}

// Neither the queue nor the status is checked, so the version can be asked for while jobs wait.
// Past the opening the answer is kSuccess, with text made from whatever the reply holds.
int PrinterControl::GetFirmwareVersion(const std::string& printerName, std::string& text)
{
    auto library = Open(PrinterName(printerName));
    if (!library) {
        return Result::kOpenFailed;
    }
    ReplyBuffer reply{};
    const auto& command = FirmwareVersionCommand();
    library->SendCommand(command.data(), command.size(), reply, true);
    library.reset();
    text = FirmwareTextFromReply(reply);
    return Result::kSuccess;
}

} // namespace Sotal
