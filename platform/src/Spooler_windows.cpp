// winspool, bound when a printer is first asked for: linking it by import
// would make every start of the program pay the windowing start-up that
// loading it brings under Wine.
#include "platform/Spooler.h"

#include "platform/DynamicLibrary.h"

#include "SystemFolder_windows.h"

#include <windows.h>

#include <winspool.h>

#include <new>

namespace platform {
namespace {

// The spooler's functions, in the order they are looked up: X(member,
// export).
#define CORVID_WINSPOOL_FUNCTIONS(X)                                                               \
    X(openPrinter, OpenPrinterA)                                                                   \
    X(closePrinter, ClosePrinter)                                                                  \
    X(startDocPrinter, StartDocPrinterA)                                                           \
    X(startPagePrinter, StartPagePrinter)                                                          \
    X(writePrinter, WritePrinter)                                                                  \
    X(endPagePrinter, EndPagePrinter)                                                              \
    X(endDocPrinter, EndDocPrinter)                                                                \
    X(abortPrinter, AbortPrinter)                                                                  \
    X(enumJobs, EnumJobsA)                                                                         \
    X(enumPrinters, EnumPrintersA)

// The member types come from the header's declarations through decltype, which does not evaluate
// its operand, so naming the functions here creates no import. Each pointer stays null until Bind
// fills it.
struct Winspool {
    DynamicLibrary library;
// NOLINTNEXTLINE(bugprone-macro-parentheses): the arguments name members
#define CORVID_WINSPOOL_MEMBER(member, name) decltype(&::name) member = nullptr;
    CORVID_WINSPOOL_FUNCTIONS(CORVID_WINSPOOL_MEMBER)
#undef CORVID_WINSPOOL_MEMBER

    bool Complete() const
    {
        bool complete = true;
// NOLINTNEXTLINE(bugprone-macro-parentheses): the arguments name members
#define CORVID_WINSPOOL_PRESENT(member, name) complete = complete && member != nullptr;
        CORVID_WINSPOOL_FUNCTIONS(CORVID_WINSPOOL_PRESENT)
#undef CORVID_WINSPOOL_PRESENT
        return complete;
    }
};

Winspool Bind()
{
    Winspool w;
    w.library = DynamicLibrary(SystemLibraryPath(L"winspool.drv"));
// The export's name is turned into the string to look up, so the enumJobs member is filled from
// "EnumJobsA".
#define CORVID_WINSPOOL_BIND(member, name) w.member = w.library.Function<decltype(&::name)>(#name);
    CORVID_WINSPOOL_FUNCTIONS(CORVID_WINSPOOL_BIND)
#undef CORVID_WINSPOOL_BIND
    return w;
}

// nullptr when the library or one of its functions is missing.
const Winspool* Functions()
{
    // Bound once, on the first call, and a failed binding is kept too: later calls answer nullptr
    // without trying again.
    static const Winspool bound = Bind();
    return bound.Complete() ? &bound : nullptr;
}

// Owns the printer handle and tracks whether a document and a page are open, so that the
// destructor can finish what the caller left open.
class WindowsPrinter final : public SpoolerPrinter {
public:
    WindowsPrinter(const Winspool& w, HANDLE handle) : w_(w), handle_(handle) {}
    ~WindowsPrinter() override
    {
        // Closes from the inside out: the page, then the document that holds it, then the handle
        // that both calls still need.
        if (pageOpen_) {
            w_.endPagePrinter(handle_);
        }
        if (documentOpen_) {
            w_.endDocPrinter(handle_);
        }
        w_.closePrinter(handle_);
    }
    // A copy would close the same handle a second time.
    WindowsPrinter(const WindowsPrinter&) = delete;
    WindowsPrinter& operator=(const WindowsPrinter&) = delete;

    bool StartDocument(const std::string& documentName, const char* dataType) override
    {
        DOC_INFO_1A info = {};
        info.pDocName = const_cast<char*>(documentName.c_str());
        info.pOutputFile = nullptr;
        info.pDatatype = const_cast<char*>(dataType);
        // The 1 is the structure level and must match DOC_INFO_1A. The call answers a job number,
        // or 0 on failure, so a failed start leaves nothing for the destructor to end.
        documentOpen_ = w_.startDocPrinter(handle_, 1, reinterpret_cast<LPBYTE>(&info)) != 0;
        return documentOpen_;
    }

    bool StartPage() override
    {
        pageOpen_ = w_.startPagePrinter(handle_) != FALSE;
        return pageOpen_;
    }

    bool Write(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // The body runs before the size is tested, so an empty write still makes one call, with 0
        // bytes, and reports its result.
        do {
            const DWORD chunk = static_cast<DWORD>(size);
            DWORD written = 0;
            // The spooler may take less than it was offered: of 10000 bytes with 4096 taken, the
            // next pass offers the remaining 5904. Taking nothing of a non-empty chunk counts as
            // failure, or the loop would not advance; a count above the chunk would wrap size
            // below zero.
            if (!w_.writePrinter(handle_, const_cast<unsigned char*>(bytes), chunk, &written) ||
                (chunk != 0 && written == 0) || written > chunk) {
                return false;
            }
            bytes += written;
            size -= written;
        } while (size != 0);
        return true;
    }

    bool EndPage() override
    {
        // Cleared before the call, so the destructor does not end the page again even when this
        // fails.
        pageOpen_ = false;
        return w_.endPagePrinter(handle_) != FALSE;
    }

    bool EndDocument() override
    {
        // Ending the document also drops an open page, so the destructor makes no page call after
        // the document has ended.
        pageOpen_ = false;
        documentOpen_ = false;
        return w_.endDocPrinter(handle_) != FALSE;
    }

    // AbortPrinter deletes the job with its spool file; the document is then
    // no longer open, and is not ended.
    bool CancelDocument() override
    {
        if (!documentOpen_) {
            return false;
        }
        pageOpen_ = false;
        documentOpen_ = false;
        return w_.abortPrinter(handle_) != FALSE;
    }

    JobListResult ListJobs(std::vector<SpooledJob>& jobs) override
    {
        jobs.clear();
        DWORD needed = 0;
        DWORD returned = 0;
        // Wine's EnumJobsA fails without setting an error or a size for an
        // empty queue; a cleared error tells that apart from a real failure.
        SetLastError(0);
        // The first call passes no buffer and only asks for the size; ERROR_INSUFFICIENT_BUFFER is
        // its expected answer when there are jobs. Starting at 0 with the largest count asks for
        // the whole queue.
        if (!w_.enumJobs(handle_, 0, 0xFFFFFFFF, 1, nullptr, 0, &needed, &returned)) {
            const DWORD error = GetLastError();
            if (error == 0 && needed == 0) {
                return JobListResult::Ok;
            }
            if (error != ERROR_INSUFFICIENT_BUFFER) {
                return JobListResult::Failed;
            }
        }
        if (needed == 0) {
            return JobListResult::Ok;
        }
        std::vector<BYTE> buffer;
        try {
            buffer.resize(needed);
        } catch (const std::bad_alloc&) {
            return JobListResult::OutOfMemory;
        }
        // The queue can grow between the two calls; the buffer is then too small and the listing
        // fails rather than being cut short.
        if (!w_.enumJobs(handle_, 0, 0xFFFFFFFF, 1, buffer.data(), needed, &needed, &returned)) {
            return JobListResult::Failed;
        }
        // The reported count must fit in the reported bytes before the array is walked.
        if (returned > needed / sizeof(JOB_INFO_1A)) {
            return JobListResult::Failed;
        }
        const auto* info = reinterpret_cast<const JOB_INFO_1A*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            // Only the presence of a status text is kept, since the text itself lies in the
            // buffer, which is freed on return.
            jobs.push_back({info[i].pStatus != nullptr, info[i].Status});
        }
        return JobListResult::Ok;
    }

private:
    // Refers to the static table inside Functions(), which the printers share.
    const Winspool& w_;
    HANDLE handle_;
    bool documentOpen_ = false;
    bool pageOpen_ = false;
};

std::string TextOf(const char* text)
{
    // Building a std::string from a null pointer is undefined, so a field left null becomes empty
    // text.
    return text != nullptr ? std::string(text) : std::string();
}

class WindowsSpooler final : public Spooler {
public:
    std::unique_ptr<SpoolerPrinter> Open(const std::string& name) override
    {
        // An empty name would open the print server itself, not a printer.
        if (name.empty()) {
            return nullptr;
        }
        const Winspool* w = Functions();
        HANDLE handle = nullptr;
        // The null test comes first, so a missing library ends here without a call through it.
        if (w == nullptr || !w->openPrinter(const_cast<char*>(name.c_str()), &handle, nullptr)) {
            return nullptr;
        }
        return std::make_unique<WindowsPrinter>(*w, handle);
    }

    bool ListPrinters(std::vector<SpooledPrinter>& printers) override
    {
        printers.clear();
        const Winspool* w = Functions();
        if (w == nullptr) {
            return false;
        }
        constexpr DWORD kLocalAndNetwork = PRINTER_ENUM_LOCAL | PRINTER_ENUM_NETWORK;
        DWORD needed = 0;
        DWORD returned = 0;
        // The result is ignored because this call only fetches the size; the second call decides
        // success.
        w->enumPrinters(kLocalAndNetwork, nullptr, 2, nullptr, 0, &needed, &returned);
        // At least one byte, so that data() is a real pointer even when nothing is listed.
        std::vector<BYTE> buffer(needed != 0 ? needed : 1);
        if (!w->enumPrinters(kLocalAndNetwork, nullptr, 2, buffer.data(), needed, &needed,
                             &returned) ||
            returned > needed / sizeof(PRINTER_INFO_2A)) {
            return false;
        }
        const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            // The texts point into the buffer, so they are copied out before it goes.
            printers.push_back({TextOf(info[i].pPrinterName), TextOf(info[i].pDriverName),
                                TextOf(info[i].pPortName)});
        }
        return true;
    }
};

} // namespace

// Creating the spooler does not load winspool; the first Open with a name, or the first
// ListPrinters, does.
Spooler& SystemSpooler()
{
    static WindowsSpooler spooler;
    return spooler;
}

} // namespace platform
