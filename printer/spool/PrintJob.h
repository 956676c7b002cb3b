// One print job: the printer, the print file and the document name, and the
// printer while a document is open on it.
#pragma once

#include "platform/Spooler.h"

#include <memory>
#include <string>
#include <vector>

namespace Sotal {

struct PrintJob {
    std::unique_ptr<platform::SpoolerPrinter> printer; // open while a document is
    std::string printerName;                           // UTF-8
    std::string fileName;                              // system code page
    std::string documentName;                          // UTF-8
};

// printerName and documentName are kept as given; fileName (UTF-8) is
// converted to the system code page.
std::unique_ptr<PrintJob> CreatePrintJob(const std::string& printerName,
                                         const std::string& fileName,
                                         const std::string& documentName);

// The files of a print in parts, from its print file path: the stem (the
// path up to its last ".", all of it without one) with "_header.prn", one
// "_body_<i>.prn" per body and "_footer.prn".
std::vector<std::string> PartFileNames(const std::string& path, int bodies);

} // namespace Sotal
