// A spooler that records what the printer side asks of it, as text lines,
// and can refuse any step.
#pragma once

#include "platform/Spooler.h"

#include <functional>
#include <string>
#include <vector>

namespace printer_test {

// The test owns this script, and the FakeSpooler and each FakePrinter it opens hold it by
// reference, so it must outlive them all. Answers are looked up at call time, so a test may change
// them between two calls.
struct SpoolerScript {
    std::vector<std::string> log;
    std::string written;               // every byte written, in order
    std::vector<std::string> printers; // names that open
    bool refuseDocument = false;
    bool refusePage = false;
    // Checked against writes before each write: 2 lets two writes through and refuses the third, 0
    // refuses the first, and -1 refuses none.
    int refuseWriteAfter = -1; // writes that succeed before one is refused
    bool refuseEndDocument = false;
    platform::JobListResult jobListResult = platform::JobListResult::Ok;
    std::vector<platform::SpooledJob> jobs;
    bool refuseListing = false;
    std::vector<platform::SpooledPrinter> listing;
    // Called after each accepted write, with its size.
    std::function<void(std::size_t)> afterWrite;
    // Shared by all printers opened on this script, so opening another one does not start the
    // count again.
    int writes = 0;
};

class FakePrinter final : public platform::SpoolerPrinter {
public:
    FakePrinter(SpoolerScript& script) : s_(script) {}
    ~FakePrinter() override
    {
        if (page_) {
            s_.log.push_back("endpage");
        }
        if (document_) {
            s_.log.push_back("enddoc");
        }
        s_.log.push_back("close");
    }
    bool StartDocument(const std::string& name, const char* dataType) override
    {
        s_.log.push_back("doc " + name + " " + (dataType ? dataType : "(default)"));
        document_ = !s_.refuseDocument;
        return document_;
    }
    bool StartPage() override
    {
        s_.log.push_back("page");
        page_ = !s_.refusePage;
        return page_;
    }
    bool Write(const void* data, std::size_t size) override
    {
        if (s_.refuseWriteAfter >= 0 && s_.writes >= s_.refuseWriteAfter) {
            s_.log.push_back("write refused");
            return false;
        }
        ++s_.writes;
        s_.log.push_back("write " + std::to_string(size));
        if (size != 0) {
            s_.written.append(static_cast<const char*>(data), size);
        }
        if (s_.afterWrite) {
            s_.afterWrite(size);
        }
        return true;
    }
    bool EndPage() override
    {
        page_ = false;
        s_.log.push_back("endpage");
        return true;
    }
    bool EndDocument() override
    {
        page_ = false;
        document_ = false;
        s_.log.push_back("enddoc");
        return !s_.refuseEndDocument;
    }
    bool CancelDocument() override
    {
        page_ = false;
        document_ = false;
        s_.log.push_back("cancel");
        return true;
    }
    platform::JobListResult ListJobs(std::vector<platform::SpooledJob>& jobs) override
    {
        jobs = s_.jobs;
        return s_.jobListResult;
    }

private:
    SpoolerScript& s_;
    bool document_ = false;
    bool page_ = false;
};

class FakeSpooler final : public platform::Spooler {
public:
    explicit FakeSpooler(SpoolerScript& script) : s_(script) {}
    std::unique_ptr<platform::SpoolerPrinter> Open(const std::string& name) override
    {
        for (const auto& known : s_.printers) {
            if (known == name) {
                s_.log.push_back("open " + name);
                return std::make_unique<FakePrinter>(s_);
            }
        }
        s_.log.push_back("open refused " + name);
        return nullptr;
    }
    bool ListPrinters(std::vector<platform::SpooledPrinter>& printers) override
    {
        printers = s_.refuseListing ? std::vector<platform::SpooledPrinter>() : s_.listing;
        return !s_.refuseListing;
    }

private:
    SpoolerScript& s_;
};

} // namespace printer_test
