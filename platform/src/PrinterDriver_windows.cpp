// The printer driver through winspool and GDI, both bound when a driver is
// first asked for: linking them by import would make every start of the
// program pay the windowing start-up that loading them brings under Wine.
#include "platform/PrinterDriver.h"

#include "platform/DynamicLibrary.h"

#include "SystemFolder_windows.h"

#include <windows.h>

#include <winspool.h>

#include <vector>

namespace platform {
namespace {

// The driver lookups' functions of each library, in the order they are
// looked up: X(member, export).
#define CORVID_DRIVER_SPOOLER_FUNCTIONS(X)                                                         \
    X(openPrinter, OpenPrinterA)                                                                   \
    X(getPrinterDriver, GetPrinterDriverA)                                                         \
    X(closePrinter, ClosePrinter)
#define CORVID_DRIVER_GDI_FUNCTIONS(X)                                                             \
    X(createDC, CreateDCA)                                                                         \
    X(extEscape, ExtEscape)                                                                        \
    X(deleteDC, DeleteDC)

// NOLINTNEXTLINE(bugprone-macro-parentheses): the arguments name members
#define CORVID_DRIVER_MEMBER(member, name) decltype(&::name) member = nullptr;
// NOLINTNEXTLINE(bugprone-macro-parentheses): the arguments name members
#define CORVID_DRIVER_PRESENT(member, name) complete = complete && member != nullptr;

// The function pointers and the libraries they come from, kept together so that the pointers are
// not held longer than the library objects. A pointer stays null when its export was not found, so
// HasSpooler or HasGdi has to be asked before the matching group is called.
struct DriverFunctions {
    DynamicLibrary winspool;
    DynamicLibrary gdi;
    CORVID_DRIVER_SPOOLER_FUNCTIONS(CORVID_DRIVER_MEMBER)
    CORVID_DRIVER_GDI_FUNCTIONS(CORVID_DRIVER_MEMBER)

    bool HasSpooler() const
    {
        // One missing export rules out the whole group. The two groups are judged apart: driver
        // data can be had without GDI, and a device context without the spooler functions.
        bool complete = true;
        CORVID_DRIVER_SPOOLER_FUNCTIONS(CORVID_DRIVER_PRESENT)
        return complete;
    }
    bool HasGdi() const
    {
        bool complete = true;
        CORVID_DRIVER_GDI_FUNCTIONS(CORVID_DRIVER_PRESENT)
        return complete;
    }
};

#undef CORVID_DRIVER_PRESENT
#undef CORVID_DRIVER_MEMBER

DriverFunctions Bind()
{
    DriverFunctions f;
    // The library the next list binds from. CORVID_DRIVER_BIND reads it by name, so it must be set
    // before each list is expanded: X(closePrinter, ClosePrinter) becomes f.closePrinter =
    // from->Function<...>("ClosePrinter").
    const DynamicLibrary* from = nullptr;
#define CORVID_DRIVER_BIND(member, name) f.member = from->Function<decltype(&::name)>(#name);
    f.winspool = DynamicLibrary(SystemLibraryPath(L"winspool.drv"));
    from = &f.winspool;
    CORVID_DRIVER_SPOOLER_FUNCTIONS(CORVID_DRIVER_BIND)
    f.gdi = DynamicLibrary(SystemLibraryPath(L"gdi32.dll"));
    from = &f.gdi;
    CORVID_DRIVER_GDI_FUNCTIONS(CORVID_DRIVER_BIND)
#undef CORVID_DRIVER_BIND
    return f;
}

const DriverFunctions& Functions()
{
    // Bound on the first call, once even if several threads arrive together. A failed binding is
    // kept as well and not tried again. Device contexts and open printers hold references to this
    // object.
    static const DriverFunctions bound = Bind();
    return bound;
}

class WindowsDriverData final : public PrinterDriverData {
public:
    WindowsDriverData(std::string driverPath, std::string dataFile)
        : driverPath_(std::move(driverPath)), dataFile_(std::move(dataFile))
    {
    }
    std::string DriverPath() const override { return driverPath_; }
    std::string Value(const char* section, const char* key) const override
    {
        // Room for 255 characters and the closing null; a longer value is cut there. A missing key
        // gives the empty default.
        char value[256] = {};
        GetPrivateProfileStringA(section, key, "", value, sizeof value, dataFile_.c_str());
        return value;
    }

private:
    std::string driverPath_;
    std::string dataFile_;
};

// Owns the device context it is given and deletes it when destroyed; copying is forbidden because
// two owners would delete it twice.
class WindowsDeviceContext final : public PrinterDeviceContext {
public:
    WindowsDeviceContext(const DriverFunctions& f, HDC dc) : f_(f), dc_(dc) {}
    ~WindowsDeviceContext() override { f_.deleteDC(dc_); }
    WindowsDeviceContext(const WindowsDeviceContext&) = delete;
    WindowsDeviceContext& operator=(const WindowsDeviceContext&) = delete;

    int Escape(int escape, const void* input, int inputSize, void* output, int outputSize) override
    {
        // ExtEscape wants each size ahead of its buffer, the reverse of this method's parameters.
        // Its result is passed on unchanged: above zero for success, zero for an escape the driver
        // lacks, below zero for an error.
        return f_.extEscape(dc_, escape, inputSize, static_cast<LPCSTR>(input), outputSize,
                            static_cast<LPSTR>(output));
    }

private:
    const DriverFunctions& f_;
    HDC dc_;
};

// The open printer, closed on every path.
class OpenedPrinter {
public:
    OpenedPrinter(const DriverFunctions& f, const std::string& name) : f_(f)
    {
        // The API takes a non-const name, hence the cast. After a failure the handle is null,
        // which tells the caller and keeps the destructor from closing anything.
        if (!f_.openPrinter(const_cast<char*>(name.c_str()), &handle_, nullptr))
            handle_ = nullptr;
    }
    ~OpenedPrinter()
    {
        if (handle_ != nullptr)
            f_.closePrinter(handle_);
    }
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;
    HANDLE Handle() const { return handle_; }

private:
    const DriverFunctions& f_;
    HANDLE handle_ = nullptr;
};

std::string TextOrEmpty(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

class WindowsPrinterDrivers final : public PrinterDrivers {
public:
    std::unique_ptr<PrinterDriverData> OpenDriverData(const std::string& printerName) override
    {
        const DriverFunctions& f = Functions();
        if (!f.HasSpooler())
            return nullptr;
        OpenedPrinter printer(f, printerName);
        if (printer.Handle() == nullptr)
            return nullptr;
        DWORD needed = 0;
        // The first call passes no buffer and is expected to fail; it is made only to learn the
        // size. If it fails for another reason, needed stays too small for the structure and the
        // lookup ends.
        f.getPrinterDriver(printer.Handle(), nullptr, 2, nullptr, 0, &needed);
        if (needed < sizeof(DRIVER_INFO_2A))
            return nullptr;
        // Larger than the structure alone, since the strings its members point to are stored in
        // the same buffer.
        std::vector<BYTE> buffer(needed);
        if (!f.getPrinterDriver(printer.Handle(), nullptr, 2, buffer.data(), needed, &needed))
            return nullptr;
        const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
        // The paths are copied into strings here because the buffer they lie in is gone after the
        // return.
        return std::make_unique<WindowsDriverData>(TextOrEmpty(info->pDriverPath),
                                                   TextOrEmpty(info->pDataFile));
    }

    std::unique_ptr<PrinterDeviceContext>
    CreateDeviceContext(const std::string& printerName) override
    {
        const DriverFunctions& f = Functions();
        if (!f.HasGdi())
            return nullptr;
        // No DEVMODE is passed, so the printer's default settings apply.
        HDC dc = f.createDC("winspool", printerName.c_str(), nullptr, nullptr);
        if (dc == nullptr)
            return nullptr;
        return std::make_unique<WindowsDeviceContext>(f, dc);
    }
};

} // namespace

PrinterDrivers& SystemPrinterDrivers()
{
    static WindowsPrinterDrivers drivers;
    return drivers;
}

char DriverPathSeparator()
{
    return '\\';
}

} // namespace platform
