// The system's print spooler: winspool on Windows, a CUPS server elsewhere.
// Names and texts are in the system code page, as the spooler takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct SpooledPrinter {
    std::string name;
    std::string driver;
    // The port on Windows ("USB001", "LPT1:"); on CUPS the device URI with
    // its scheme in capitals ("USB://...", "FILE:/...").
    std::string port;
};

struct SpooledJob {
    bool hasStatusText = false;
    std::uint32_t status = 0;
};

// The printed bit of a job's status.
constexpr std::uint32_t kJobStatusPrinted = 0x80;

enum class JobListResult { Ok, Failed, OutOfMemory };

// One open printer. The destructor ends an open page and document and closes
// the printer, on every path.
class SpoolerPrinter {
public:
    virtual ~SpoolerPrinter() = default;
    // A document at level 1 without output file; dataType nullptr asks for
    // the printer's default.
    virtual bool StartDocument(const std::string& documentName, const char* dataType) = 0;
    virtual bool StartPage() = 0;
    // The whole block or failure; an empty block is a valid write.
    virtual bool Write(const void* data, std::size_t size) = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDocument() = 0;
    // Gives the open document up: the job is deleted from the queue, so none
    // of what was written reaches the printer. False when the spooler refused.
    virtual bool CancelDocument() = 0;
    // The jobs waiting in the printer's queue.
    virtual JobListResult ListJobs(std::vector<SpooledJob>& jobs) = 0;
};

class Spooler {
public:
    virtual ~Spooler() = default;
    // nullptr when the printer cannot be opened.
    virtual std::unique_ptr<SpoolerPrinter> Open(const std::string& name) = 0;
    // Local and network printers in the spooler's order; false when the
    // spooler refuses the listing.
    virtual bool ListPrinters(std::vector<SpooledPrinter>& printers) = 0;
};

// The system's spooler. On Windows its library is bound at the first call,
// so a program that never asks for a printer does not load it.
Spooler& SystemSpooler();

} // namespace platform
