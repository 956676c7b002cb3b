#include "orvel/IoLibraryBinding.h"

#include "platform/Process.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <type_traits>

namespace ORVEL {
namespace {

// The shared resolver raises for the first missing export; here that only
// means the library is not bound.
bool ResolveAll(const platform::DynamicLibrary& library, IoFunctionTable& exports)
{
    try {
#define ORVEL_IO_RESOLVE(name, type) library.Resolve(#name, exports.name);
        ORVELIO_EXPORTS(ORVEL_IO_RESOLVE)
#undef ORVEL_IO_RESOLVE
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

const IoFunctionTable& Bound()
{
    return IoLibraryBinding::Instance().Exports();
}

// Starts of the library (IOInit answered 0) not yet ended by an IOExit.
std::atomic<unsigned> unendedStarts{0};
std::once_flag endAtExitRegistered;

bool TakeUnendedStart()
{
    unsigned count = unendedStarts.load();
    while (count > 0)
        if (unendedStarts.compare_exchange_weak(count, count - 1))
            return true;
    return false;
}

// Registered after the library's first start, so it runs at process exit
// before the static objects made until then go, the library's own state
// among them (made by that start): the library is ended while it still
// exists, and never twice.
void EndUnendedStarts()
{
    while (TakeUnendedStart())
        if (auto fn = Bound().IOExit)
            fn();
}

} // namespace

IoLibraryBinding::IoLibraryBinding(const std::wstring& fullPath)
    : library_(fullPath, /*alteredSearchPath=*/true)
{
    if (library_.IsLoaded() && ResolveAll(library_, exports_))
        return;
    exports_ = IoFunctionTable{};
    library_.Release();
}

IoLibraryBinding::~IoLibraryBinding() = default;

const IoLibraryBinding& IoLibraryBinding::Instance()
{
    static const IoLibraryBinding binding(LibraryPathBeside(platform::ExecutablePath()));
    return binding;
}

std::wstring IoLibraryBinding::LibraryPathBeside(const std::wstring& executablePath)
{
    const wchar_t separator = platform::PathSeparator();
    const auto cut = executablePath.rfind(separator);
    // The cut drops the separator and the return puts it back: "C:\app\tool.exe" gives the folder
    // "C:\app", then "C:\app\" followed by the library's file name.
    std::wstring folder =
        cut == std::wstring::npos ? executablePath : executablePath.substr(0, cut);
    return folder + separator + orvelio::kLibraryFileName;
}

namespace {

// What each forwarder adds around its call. IOInit counts the starts it
// makes and IOExit ends only a start still counted, once.
template <auto Entry> struct Around {
    static bool Before() { return true; }
    template <typename Result> static void After(Result) {}
};

template <> struct Around<&IoFunctionTable::IOInit> {
    static bool Before() { return true; }
    static void After(OrvelIoStatus status)
    {
        if (status == 0) {
            ++unendedStarts;
            std::call_once(endAtExitRegistered, [] { std::atexit(&EndUnendedStarts); });
        }
    }
};

template <> struct Around<&IoFunctionTable::IOExit> {
    // One end per start: a library that was not started, or was ended
    // already, is not called.
    static bool Before() { return TakeUnendedStart(); }
};

template <typename Fn> struct Forwarding;

// The forwarder of one export, with the export's own signature: it calls the
// process-wide binding's export, or answers kIoUnavailable (or does nothing)
// when the library is not bound.
template <typename Result, typename... Args> struct Forwarding<Result (*)(Args...)> {
    template <Result (*IoFunctionTable::*Entry)(Args...)> static Result Forward(Args... args)
    {
        const auto fn = Bound().*Entry;
        if constexpr (std::is_void_v<Result>) {
            if (fn != nullptr && Around<Entry>::Before())
                fn(args...);
        } else {
            if (fn == nullptr || !Around<Entry>::Before())
                return kIoUnavailable;
            const Result result = fn(args...);
            Around<Entry>::After(result);
            return result;
        }
    }
};

} // namespace

namespace IoForward {
#define ORVEL_IO_FORWARDER(name, type)                                                             \
    const type name = &Forwarding<type>::Forward<&IoFunctionTable::name>;
ORVELIO_EXPORTS(ORVEL_IO_FORWARDER)
#undef ORVEL_IO_FORWARDER
} // namespace IoForward

IoFunctionTable ForwardingFunctionTable()
{
    IoFunctionTable table;
#define ORVEL_IO_FORWARD(name, type) table.name = IoForward::name;
    ORVELIO_EXPORTS(ORVEL_IO_FORWARD)
#undef ORVEL_IO_FORWARD
    return table;
}

} // namespace ORVEL
