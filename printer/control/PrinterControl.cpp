// The operations that need only the spooler are complete here. Those that
// talk to the printer itself go through its bidirectional library, which is
// not bound in this build: opening it fails (33), as for a printer whose
// driver names no library.
#include "control/PrinterControl.h"

#include "base/ResultCodes.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "spool/Spooling.h"

namespace Sotal {

int ResultOfSpoolCode(int internalCode)
{
    switch (internalCode) {
    case -1:
        return Result::kCidMismatch;
    case -2:
    case SpoolCode::kPrintFileMissing:
        return Result::kPreparingJobFailed;
    case -3:
        return Result::kSpoolerFailure;
    case -4:
        return Result::kOpenFailed;
    case -5:
    case -6:
    case -7:
    case -8:
    case -9:
        return Result::kPrintingError;
    default:
        return Result::kOtherFailure;
    }
}

int PrinterControl::EnumeratePrinters(std::vector<PrinterEntry>& list)
{
    return Sotal::EnumeratePrinters(spooler_, list);
}

int PrinterControl::CheckJobQueue(const std::string& printerName)
{
    auto job = CreatePrintJob(printerName, std::string(), std::string());
    if (!job) {
        return Result::kPreparingJobFailed;
    }
    const int pending = CountPendingJobs(spooler_, *job);
    if (pending == 0) {
        return Result::kSuccess;
    }
    return pending > 0 ? Result::kBusy : ResultOfSpoolCode(pending);
}

int PrinterControl::GetPrinterStatus(const std::string& /*printerName*/,
                                     std::vector<std::string>& /*values*/)
{
    return Result::kOpenFailed;
}

// Without the printer's library there is no status to check before the
// print and no job to watch on the printer: the print is done when the
// spooler has it.
int PrinterControl::SendPrintfile(const std::string& printerName, const std::string& documentName,
                                  int copies, const std::string& filePath, int parts)
{
    const int queue = CheckJobQueue(printerName);
    if (queue != 0) {
        return queue;
    }
    auto job = CreatePrintJob(printerName, filePath, documentName);
    if (!job) {
        return Result::kPreparingJobFailed;
    }
    CORVID_LOG("Sotal::PrinterControl::SendPrintfile",
               corvid::FormatString("%s %s", printerName.c_str(), filePath.c_str()));
    const int printed = Print(spooler_, job.get(), copies, parts);
    job.reset();
    if (printed != 0) {
        CORVID_LOG("Sotal::PrinterControl::SendPrintfile",
                   corvid::FormatString("error printResult = %d", printed));
        return printed > 0 ? Result::kSuccess : ResultOfSpoolCode(printed);
    }
    return Result::kSuccess;
}

int PrinterControl::HeadCleaning(const std::string& printerName)
{
    const int queue = CheckJobQueue(printerName);
    return queue != 0 ? queue : Result::kOpenFailed;
}

int PrinterControl::NozzleCheck(const std::string& printerName)
{
    const int queue = CheckJobQueue(printerName);
    return queue != 0 ? queue : Result::kOpenFailed;
}

int PrinterControl::SetCID(const std::string& /*printerName*/, const std::string& /*cidPath*/,
                           int /*slot*/)
{
    return Result::kOpenFailed;
}

int PrinterControl::GetCID(const std::string& /*printerName*/, const std::string& /*outputPath*/,
                           int /*slot*/, bool /*withDate*/, std::string& /*date*/)
{
    return Result::kOpenFailed;
}

int PrinterControl::GetFirmwareVersion(const std::string& /*printerName*/, std::string& /*text*/)
{
    return Result::kOpenFailed;
}

} // namespace Sotal
