// The printer operations on the system's spooler and the printer itself.
#pragma once

#include "control/PrinterOperations.h"
#include "platform/Spooler.h"

namespace Sotal {

// The result code of a negative internal code of the spooler side.
int ResultOfSpoolCode(int internalCode);

class PrinterControl final : public PrinterOperations {
public:
    explicit PrinterControl(platform::Spooler& spooler = platform::SystemSpooler())
        : spooler_(spooler)
    {
    }

    int EnumeratePrinters(std::vector<PrinterEntry>& list) override;
    int GetPrinterStatus(const std::string& printerName, std::vector<std::string>& values) override;
    int SendPrintfile(const std::string& printerName, const std::string& documentName, int copies,
                      const std::string& filePath, int parts) override;
    int HeadCleaning(const std::string& printerName) override;
    int NozzleCheck(const std::string& printerName) override;
    int SetCID(const std::string& printerName, const std::string& cidPath, int slot) override;
    int GetCID(const std::string& printerName, const std::string& outputPath, int slot,
               bool withDate, std::string& date) override;
    int GetFirmwareVersion(const std::string& printerName, std::string& text) override;

    // 0 for an empty queue, 32 when jobs wait, else the failure's code.
    int CheckJobQueue(const std::string& printerName);

private:
    platform::Spooler& spooler_;
};

} // namespace Sotal
