#include "spool/Spooling.h"

#include "base/TextConversion.h"
#include "platform/FileKind.h"
#include "platform/Time.h"
#include "spool/SotalFileIn.h"

namespace Sotal {
namespace {

// The spooler's limit for a document name, in bytes of the system code page.
constexpr std::size_t kMaxDocumentNameBytes = 127;
// The document name of spooled command sequences.
constexpr const char* kRawDataDocument = "Mirevo3";

// Whether a print can be made of the file: a regular file that opens. A
// folder or a device is none, and a pipe is not opened, so it cannot block.
bool CanRead(const std::string& path)
{
    if (platform::KindOfFile(path) != platform::FileKind::Regular) {
        return false;
    }
    SotalFileIn file;
    const bool opened = file.Open(path);
    file.Close();
    return opened;
}

// One pass from offset to the file's present end; the end reached, or -1
// when the file cannot be read or the spooler refuses a block.
std::int64_t SendPass(platform::SpoolerPrinter& printer, const std::string& path,
                      std::int64_t offset, std::vector<char>& block)
{
    SotalFileIn file;
    if (!file.Open(path)) {
        return -1;
    }
    file.Seek(offset);
    const std::int64_t start = file.Tell();
    if (start < 0) {
        return -1;
    }
    std::int64_t sent = 0;
    for (;;) {
        // A read the system fails is no end of the file: what is left of it
        // would be missing from the print.
        if (!file.Read(block.data(), block.size())) {
            file.Close();
            return -1;
        }
        const std::size_t count = file.GetReadCount();
        // A short block, an empty one included, is written too.
        if (!printer.Write(block.data(), count)) {
            file.Close();
            return -1;
        }
        sent += static_cast<std::int64_t>(count);
        if (count < block.size()) {
            break;
        }
    }
    file.Close();
    return start + sent;
}

// Gives the open document up: it is cancelled, so that nothing of it
// reaches the printer, which would otherwise print a job cut short.
int Abandon(PrintJob& job)
{
    job.printer->CancelDocument();
    job.printer.reset();
    return SpoolCode::kSendFailed;
}

} // namespace

int CountPendingJobs(platform::Spooler& spooler, const PrintJob& job)
{
    auto printer = spooler.Open(job.printerName);
    if (!printer) {
        return SpoolCode::kOpenFailed;
    }
    std::vector<platform::SpooledJob> jobs;
    switch (printer->ListJobs(jobs)) {
    case platform::JobListResult::Failed:
        return SpoolCode::kJobListFailed;
    case platform::JobListResult::OutOfMemory:
        return SpoolCode::kOutOfMemory;
    case platform::JobListResult::Ok:
        break;
    }
    int pending = 0;
    for (const auto& queued : jobs) {
        const bool printed = !queued.hasStatusText && (queued.status & platform::kJobStatusPrinted);
        if (!printed) {
            ++pending;
        }
    }
    return pending;
}

bool BeginDocument(platform::Spooler& spooler, PrintJob& job)
{
    job.printer = spooler.Open(job.printerName);
    if (!job.printer) {
        return false;
    }
    const std::string documentName = Utf8ToSystemCut(job.documentName, kMaxDocumentNameBytes);
    if (!job.printer->StartDocument(documentName, "RAW")) {
        job.printer.reset();
        return false;
    }
    return true;
}

bool SendFileToPrinter(platform::SpoolerPrinter& printer, const std::string& path)
{
    std::vector<char> block(kSendBlockSize);
    std::int64_t offset = 0;
    for (;;) {
        const std::int64_t end = SendPass(printer, path, offset, block);
        if (end < 0) {
            return false;
        }
        if (end == offset) {
            platform::SleepMs(kSendClosingPauseMs);
            return true;
        }
        offset = end;
    }
}

int Print(platform::Spooler& spooler, PrintJob* job, int copies, int parts)
{
    if (job == nullptr) {
        return SpoolCode::kNoJob;
    }
    if (parts > 1) {
        return PrintParts(spooler, *job, copies, parts);
    }
    // Nothing is spooled for a file that is not there: an empty document
    // would reach the printer as a finished print.
    if (!CanRead(job->fileName)) {
        return SpoolCode::kPrintFileMissing;
    }
    if (!BeginDocument(spooler, *job)) {
        return SpoolCode::kOpenFailed;
    }
    if (!SendFileToPrinter(*job->printer, job->fileName)) {
        return Abandon(*job);
    }
    const bool ended = job->printer->EndDocument();
    job->printer.reset();
    return ended ? 0 : SpoolCode::kSendFailed;
}

// Header, the bodies once per copy each on a page of its own, footer. The
// header and the footer may be missing: a part set without them prints its
// bodies. The bodies are checked before the document starts, each name made
// when it is checked, so a part count the files do not bear is refused
// without spooling anything; a body that cannot be sent after all gives the
// document up.
int PrintParts(platform::Spooler& spooler, PrintJob& job, int copies, int parts)
{
    if (copies > kMaxCopies) {
        return SpoolCode::kCopiesRefused;
    }
    const int bodies = parts - 2;
    const PartFiles files(job.fileName);
    for (int body = 0; copies > 0 && body < bodies; ++body) {
        if (!CanRead(files.Body(body))) {
            return SpoolCode::kPrintFileMissing;
        }
    }
    if (!BeginDocument(spooler, job)) {
        return SpoolCode::kOpenFailed;
    }
    SendFileToPrinter(*job.printer, files.Header());
    for (int copy = 0; copy < copies; ++copy) {
        if (!job.printer->StartPage()) {
            return Abandon(job);
        }
        for (int body = 0; body < bodies; ++body) {
            if (!SendFileToPrinter(*job.printer, files.Body(body))) {
                return Abandon(job);
            }
        }
        job.printer->EndPage();
    }
    SendFileToPrinter(*job.printer, files.Footer());
    const bool ended = job.printer->EndDocument();
    job.printer.reset();
    return ended ? 0 : SpoolCode::kSendFailed;
}

int SpoolRawData(platform::Spooler& spooler, const std::string& printerName,
                 const std::vector<std::uint8_t>& bytes)
{
    auto printer = spooler.Open(printerName);
    if (!printer || !printer->StartDocument(kRawDataDocument, nullptr)) {
        return SpoolCode::kOpenFailed;
    }
    if (!printer->StartPage()) {
        return SpoolCode::kSendFailed;
    }
    const bool written = printer->Write(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    const bool pageEnded = printer->EndPage();
    const bool ended = printer->EndDocument();
    return written && pageEnded && ended ? 0 : SpoolCode::kSendFailed;
}

int EnumeratePrinters(platform::Spooler& spooler, std::vector<PrinterEntry>& list)
{
    list.clear();
    std::vector<platform::SpooledPrinter> printers;
    if (!spooler.ListPrinters(printers)) {
        return -1;
    }
    for (const auto& printer : printers) {
        const bool usb = SystemToUtf8(printer.port).rfind("USB", 0) == 0;
        list.push_back({SystemToUtf8(printer.name), SystemToUtf8(printer.driver),
                        usb ? kConnectionUsb : kConnectionOther});
    }
    return 0;
}

} // namespace Sotal
