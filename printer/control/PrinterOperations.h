// What the requests of the printer program ask of a printer. Names and paths
// are UTF-8 as the request gave them; every operation gives a result code.
#pragma once

#include "spool/Spooling.h"

#include <string>
#include <vector>

namespace Sotal {

class PrinterOperations {
public:
    virtual ~PrinterOperations() = default;

    virtual int EnumeratePrinters(std::vector<PrinterEntry>& list) = 0;
    // Appends the status values, in answer order, as decimal texts.
    virtual int GetPrinterStatus(const std::string& printerName,
                                 std::vector<std::string>& values) = 0;
    virtual int SendPrintfile(const std::string& printerName, const std::string& documentName,
                              int copies, const std::string& filePath, int parts) = 0;
    virtual int HeadCleaning(const std::string& printerName) = 0;
    virtual int NozzleCheck(const std::string& printerName) = 0;
    virtual int SetCID(const std::string& printerName, const std::string& cidPath, int slot) = 0;
    // date is filled only when withDate is set.
    virtual int GetCID(const std::string& printerName, const std::string& outputPath, int slot,
                       bool withDate, std::string& date) = 0;
    virtual int GetFirmwareVersion(const std::string& printerName, std::string& text) = 0;
};

} // namespace Sotal
