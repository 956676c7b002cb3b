// Print files, job counting and raw command sequences through the spooler.
#pragma once

#include "platform/Spooler.h"
#include "spool/PrintJob.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Sotal {

// Internal codes of the spooler side; the printer operations map them to
// result codes.
namespace SpoolCode {
constexpr int kNoJob = -1;
constexpr int kOutOfMemory = -2;
constexpr int kOpenFailed = -4; // opening the printer or starting the document
constexpr int kJobListFailed = -8;
constexpr int kSendFailed = -9; // starting a page or sending a file
// A print file or body that is not a regular file or cannot be opened.
constexpr int kPrintFileMissing = -10;
constexpr int kCopiesRefused = -11; // more copies than a print takes
} // namespace SpoolCode

// The most copies of a print in parts: a copy count is outside input, and each
// copy of each body costs the spooler a page and the program a pause.
constexpr int kMaxCopies = 9999;

// Streaming block size and the pause after the last pass over a file.
constexpr std::size_t kSendBlockSize = 8192;
constexpr std::uint32_t kSendClosingPauseMs = 3000;

struct PrinterEntry {
    std::string name;   // UTF-8
    std::string driver; // UTF-8
    int connection;     // 2 for a port whose name begins with "USB", else 1
};

constexpr int kConnectionUsb = 2;
constexpr int kConnectionOther = 1;

// Unfinished jobs of the job's printer (0 or more), or kOutOfMemory,
// kOpenFailed, kJobListFailed.
int CountPendingJobs(platform::Spooler& spooler, const PrintJob& job);

// Opens the job's printer and starts a raw document named after the job.
bool BeginDocument(platform::Spooler& spooler, PrintJob& job);

// Sends the file, then whatever was appended to it while it was sent, until
// a pass finds nothing new; then pauses. False when the file cannot be
// opened or the spooler refuses a write.
bool SendFileToPrinter(platform::SpoolerPrinter& printer, const std::string& path);

// 0, or kNoJob, kPrintFileMissing, kCopiesRefused, kOpenFailed, kSendFailed.
// The copy count counts only for a print in parts (parts > 1). A document
// given up is cancelled.
int Print(platform::Spooler& spooler, PrintJob* job, int copies, int parts);
int PrintParts(platform::Spooler& spooler, PrintJob& job, int copies, int parts);

// Spools a printer command sequence as one document of the printer's default
// data type: 0, kOpenFailed (printer or document), kSendFailed (page or
// write). printerName is in the system code page.
int SpoolRawData(platform::Spooler& spooler, const std::string& printerName,
                 const std::vector<std::uint8_t>& bytes);

// 0, or -1 with the list empty when the spooler refuses the listing.
int EnumeratePrinters(platform::Spooler& spooler, std::vector<PrinterEntry>& list);

} // namespace Sotal
