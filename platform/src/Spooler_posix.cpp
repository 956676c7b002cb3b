// A CUPS server stands for the spooler: its destinations are the printers,
// its active jobs the queue, and a document is a raw job written in blocks.
#include "platform/Spooler.h"

#include "CupsLibrary_posix.h"

#include <cups/cups.h>

#include <cctype>

namespace platform {
namespace {

// A table of the libcups functions used here. The list macro is expanded twice, once to declare a
// pointer for each name and once to look it up, so a function added to the list gets both and
// becomes required as well.
struct Cups {
#define CORVID_CUPS_FUNCTIONS(X)                                                                   \
    X(httpConnect2)                                                                                \
    X(httpClose)                                                                                   \
    X(cupsServer)                                                                                  \
    X(ippPort)                                                                                     \
    X(cupsEncryption)                                                                              \
    X(cupsLastError)                                                                               \
    X(cupsCreateJob)                                                                               \
    X(cupsStartDocument)                                                                           \
    X(cupsCancelJob2)                                                                              \
    X(cupsWriteRequestData)                                                                        \
    X(cupsFinishDocument)                                                                          \
    X(cupsGetJobs2)                                                                                \
    X(cupsFreeJobs)                                                                                \
    X(cupsGetOption)                                                                               \
    X(cupsGetDests2)                                                                               \
    X(cupsFreeDests)                                                                               \
    X(cupsGetNamedDest)
// A member and its function are named by the argument, which parentheses
// would break.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define CORVID_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
    CORVID_CUPS_FUNCTIONS(CORVID_CUPS_MEMBER)
#undef CORVID_CUPS_MEMBER

    bool Bind()
    {
        const DynamicLibrary& library = CupsLibrary();
        bool complete = library.IsLoaded();
// NOLINTBEGIN(bugprone-macro-parentheses): the argument names a member.
#define CORVID_CUPS_BIND(name)                                                                     \
    name = library.Function<decltype(&::name)>(#name);                                             \
    complete = complete && name != nullptr;
        // NOLINTEND(bugprone-macro-parentheses)
        CORVID_CUPS_FUNCTIONS(CORVID_CUPS_BIND)
#undef CORVID_CUPS_BIND
        return complete;
    }
};

// nullptr when libcups or one of its functions is missing; bound once.
const Cups* Functions()
{
    // The table is allocated and never deleted, so its pointers stay usable by objects destroyed
    // while the program exits. The initialiser of the second static makes Bind run once, and a
    // failed bind is not tried again.
    static Cups& cups = *new Cups;
    static const bool bound = cups.Bind();
    return bound ? &cups : nullptr;
}

// Only reached after Functions() gave the library.
const Cups& C()
{
    return *Functions();
}

// One connection to the server per open printer or listing, closed with it.
class Connection {
public:
    // Connects in blocking mode with a limit of 30000 ms, using the server, port and encryption
    // that libcups is configured with. A failure leaves the pointer null, which callers check
    // through Get().
    Connection()
        : http_(C().httpConnect2(C().cupsServer(), C().ippPort(), nullptr, AF_UNSPEC,
                                 C().cupsEncryption(), 1, 30000, nullptr))
    {
    }
    ~Connection()
    {
        if (http_ != nullptr) {
            C().httpClose(http_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    http_t* Get() const { return http_; }
    // Closes the connection, whatever request it is in the middle of.
    void Reset()
    {
        if (http_ != nullptr) {
            C().httpClose(http_);
            http_ = nullptr;
        }
    }

private:
    http_t* http_;
};

// IPP success codes come first in numeric order and IPP_STATUS_OK_EVENTS_COMPLETE is the last of
// them, so any greater value is a redirection or an error. It must be asked right after the
// request in question, since the next one replaces the status.
bool LastRequestFailed()
{
    return C().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE;
}

class CupsPrinter final : public SpoolerPrinter {
public:
    explicit CupsPrinter(std::string name) : name_(std::move(name)) {}
    ~CupsPrinter() override
    {
        // A document still open is finished here, not cancelled. The connection is still usable at
        // this point because members are destroyed only after the destructor's body.
        if (documentOpen_) {
            EndDocument();
        }
    }
    CupsPrinter(const CupsPrinter&) = delete;
    CupsPrinter& operator=(const CupsPrinter&) = delete;

    bool Connected() const { return connection_.Get() != nullptr; }

    // Every document is raw: the queue's filter passes the bytes through
    // unchanged, which is what the printer's default data type means here.
    bool StartDocument(const std::string& documentName, const char* /*dataType*/) override
    {
        // The job is created first, because the document is then attached to its number. Valid
        // numbers are positive; zero means the server refused.
        jobId_ =
            C().cupsCreateJob(connection_.Get(), name_.c_str(), documentName.c_str(), 0, nullptr);
        if (jobId_ <= 0) {
            return false;
        }
        // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server
        // is ready for the data that Write sends.
        if (C().cupsStartDocument(connection_.Get(), name_.c_str(), jobId_, documentName.c_str(),
                                  CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
            // The job already exists on the server, so it is cancelled to keep an empty one from
            // staying in the queue.
            C().cupsCancelJob2(connection_.Get(), name_.c_str(), jobId_, 0);
            jobId_ = 0;
            return false;
        }
        documentOpen_ = true;
        return true;
    }

    // CUPS documents have no pages of their own.
    bool StartPage() override { return documentOpen_; }
    bool EndPage() override { return documentOpen_; }

    bool Write(const void* data, std::size_t size) override
    {
        if (!documentOpen_) {
            return false;
        }
        // Nothing to send counts as success, but only after the check above, so an empty write
        // without a document still fails.
        if (size == 0) {
            return true;
        }
        return C().cupsWriteRequestData(connection_.Get(), static_cast<const char*>(data), size) ==
               HTTP_STATUS_CONTINUE;
    }

    bool EndDocument() override
    {
        if (!documentOpen_) {
            return false;
        }
        // Cleared before the request, so that a failed finish is not repeated by the destructor.
        documentOpen_ = false;
        return C().cupsFinishDocument(connection_.Get(), name_.c_str()) == IPP_STATUS_OK;
    }

    // The job is cancelled on a connection of its own while its document is
    // still coming in, so the server never lets it print; the connection
    // that carried the document is then closed in the middle of it.
    bool CancelDocument() override
    {
        if (!documentOpen_) {
            return false;
        }
        documentOpen_ = false;
        Connection control;
        const bool cancelled =
            control.Get() != nullptr &&
            C().cupsCancelJob2(control.Get(), name_.c_str(), jobId_, 0) == IPP_STATUS_OK;
        connection_.Reset();
        jobId_ = 0;
        return cancelled;
    }

    JobListResult ListJobs(std::vector<SpooledJob>& jobs) override
    {
        jobs.clear();
        cups_job_t* list = nullptr;
        const int count =
            C().cupsGetJobs2(connection_.Get(), &list, name_.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        // A count of zero is ambiguous: it can be an empty queue or a failed request, so the last
        // status is consulted too. The list is freed on this path as well, with a negative count
        // passed as 0.
        if (count < 0 || LastRequestFailed()) {
            C().cupsFreeJobs(count > 0 ? count : 0, list);
            return JobListResult::Failed;
        }
        for (int i = 0; i < count; ++i) {
            // Job states are ordered: cancelled, aborted and completed come last, so one
            // comparison covers all three. Pending, held, processing and stopped jobs get status
            // 0. The leading false means no status text, which is what the Windows spooler reports
            // there.
            const bool done = list[i].state >= IPP_JSTATE_CANCELED;
            jobs.push_back({false, done ? kJobStatusPrinted : 0u});
        }
        C().cupsFreeJobs(count, list);
        return JobListResult::Ok;
    }

private:
    Connection connection_;
    std::string name_;
    int jobId_ = 0;
    bool documentOpen_ = false;
};

std::string OptionOf(const cups_dest_t& dest, const char* name)
{
    // An option the destination lacks gives an empty string, so a printer without a model or
    // address is still listed.
    const char* value = C().cupsGetOption(name, dest.num_options, dest.options);
    return value != nullptr ? std::string(value) : std::string();
}

// "usb://maker/model" reads "USB://maker/model", as Windows names its ports.
std::string PortOf(const cups_dest_t& dest)
{
    std::string uri = OptionOf(dest, "device-uri");
    for (char& c : uri) {
        if (c == ':') {
            break;
        }
        // The cast to unsigned char is required, since toupper is undefined for negative values
        // other than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return uri;
}

class CupsSpooler final : public Spooler {
public:
    std::unique_ptr<SpoolerPrinter> Open(const std::string& name) override
    {
        // An empty name would open the default destination.
        if (name.empty() || Functions() == nullptr) {
            return nullptr;
        }
        // Building the printer connects at once through C(), which dereferences the table without
        // a check. The test of Functions() above must therefore come first.
        auto printer = std::make_unique<CupsPrinter>(name);
        if (!printer->Connected() || !Exists(name)) {
            return nullptr;
        }
        return printer;
    }

    bool ListPrinters(std::vector<SpooledPrinter>& printers) override
    {
        printers.clear();
        if (Functions() == nullptr) {
            return false;
        }
        Connection connection;
        if (connection.Get() == nullptr) {
            return false;
        }
        cups_dest_t* dests = nullptr;
        const int count = C().cupsGetDests2(connection.Get(), &dests);
        // No destinations and no error is a valid answer and gives true with an empty list.
        if (count == 0 && LastRequestFailed()) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (dests[i].instance != nullptr) {
                continue; // a saved set of options, not a printer of its own
            }
            printers.push_back(
                {dests[i].name, OptionOf(dests[i], "printer-make-and-model"), PortOf(dests[i])});
        }
        C().cupsFreeDests(count, dests);
        return true;
    }

private:
    static bool Exists(const std::string& name)
    {
        Connection connection;
        // The lookup yields a copy owned by the caller, so it is freed even though only its
        // presence matters.
        cups_dest_t* dest = C().cupsGetNamedDest(connection.Get(), name.c_str(), nullptr);
        if (dest == nullptr) {
            return false;
        }
        C().cupsFreeDests(1, dest);
        return true;
    }
};

} // namespace

Spooler& SystemSpooler()
{
    static CupsSpooler spooler;
    return spooler;
}

} // namespace platform
