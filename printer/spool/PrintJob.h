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
    std::string printerName;                           // system code page
    std::string fileName;                              // system code page
    std::string documentName;                          // UTF-8
};

// printerName (system code page) and documentName (UTF-8) are kept as
// given; fileName (UTF-8) is converted to the system code page.
std::unique_ptr<PrintJob> CreatePrintJob(const std::string& printerName,
                                         const std::string& fileName,
                                         const std::string& documentName);

// The files of a print in parts, from its print file path: the stem (the
// path up to its last ".", all of it without one) with "_header.prn", one
// "_body_<i>.prn" per body and "_footer.prn". Each name is made when it is
// asked for: a part count is outside input, and its bodies are not listed.
class PartFiles {
public:
    explicit PartFiles(const std::string& path);
    std::string Header() const;
    std::string Body(int index) const;
    std::string Footer() const;

private:
    std::string stem_;
};

} // namespace Sotal
