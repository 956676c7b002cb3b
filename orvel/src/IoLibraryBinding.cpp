#include "orvel/IoLibraryBinding.h"

#include "platform/Process.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace ORVEL {
namespace {

// The shared resolver raises for the first missing export; here that only
// means the library is not bound.
bool ResolveAll(const platform::DynamicLibrary& library, IoFunctionTable& exports)
{
    try {
        library.Resolve(orvelio::kIOInit, exports.IOInit);
        library.Resolve(orvelio::kIOExit, exports.IOExit);
        library.Resolve(orvelio::kIOStartDiscovery, exports.IOStartDiscovery);
        library.Resolve(orvelio::kIOStopDiscovery, exports.IOStopDiscovery);
        library.Resolve(orvelio::kIOOpen, exports.IOOpen);
        library.Resolve(orvelio::kIOClose, exports.IOClose);
        library.Resolve(orvelio::kIOWrite, exports.IOWrite);
        library.Resolve(orvelio::kIORead, exports.IORead);
        library.Resolve(orvelio::kIOGetConnectionType, exports.IOGetConnectionType);
        library.Resolve(orvelio::kIOGetDeviceName, exports.IOGetDeviceName);
        library.Resolve(orvelio::kIOGetUnitIdentifier, exports.IOGetUnitIdentifier);
        library.Resolve(orvelio::kIOIgnoreBLEEventNotification,
                        exports.IOIgnoreBLEEventNotification);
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
    std::wstring folder =
        cut == std::wstring::npos ? executablePath : executablePath.substr(0, cut);
    return folder + separator + orvelio::kLibraryFileName;
}

namespace IoForward {

OrvelIoStatus IOInit(std::int32_t option)
{
    auto fn = Bound().IOInit;
    if (fn == nullptr)
        return kIoUnavailable;
    const OrvelIoStatus status = fn(option);
    if (status == 0) {
        ++unendedStarts;
        std::call_once(endAtExitRegistered, [] { std::atexit(&EndUnendedStarts); });
    }
    return status;
}

void IOExit()
{
    // One end per start: a library that was not started, or was ended
    // already, is not called.
    auto fn = Bound().IOExit;
    if (fn != nullptr && TakeUnendedStart())
        fn();
}

OrvelIoStatus IOStartDiscovery(OrvelIoDiscoveryRegistration* registration)
{
    auto fn = Bound().IOStartDiscovery;
    return fn != nullptr ? fn(registration) : kIoUnavailable;
}

void IOStopDiscovery()
{
    if (auto fn = Bound().IOStopDiscovery)
        fn();
}

OrvelIoStatus IOOpen(std::uint32_t deviceId, std::uint32_t* handle,
                     OrvelIoEventRegistration* events)
{
    auto fn = Bound().IOOpen;
    return fn != nullptr ? fn(deviceId, handle, events) : kIoUnavailable;
}

void IOClose(std::uint32_t* handle)
{
    if (auto fn = Bound().IOClose)
        fn(handle);
}

OrvelIoStatus IOWrite(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count,
                      std::uint32_t timeoutSeconds)
{
    auto fn = Bound().IOWrite;
    return fn != nullptr ? fn(handle, bytes, count, timeoutSeconds) : kIoUnavailable;
}

OrvelIoStatus IORead(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count,
                     std::uint32_t timeoutSeconds)
{
    auto fn = Bound().IORead;
    return fn != nullptr ? fn(handle, buffer, count, timeoutSeconds) : kIoUnavailable;
}

OrvelIoStatus IOGetConnectionType(std::uint32_t deviceId, std::int32_t* type)
{
    auto fn = Bound().IOGetConnectionType;
    return fn != nullptr ? fn(deviceId, type) : kIoUnavailable;
}

OrvelIoStatus IOGetDeviceName(std::uint32_t deviceId, char* buffer, std::uint32_t size)
{
    auto fn = Bound().IOGetDeviceName;
    return fn != nullptr ? fn(deviceId, buffer, size) : kIoUnavailable;
}

OrvelIoStatus IOGetUnitIdentifier(std::uint32_t deviceId, std::uint8_t* buffer,
                                  std::uint32_t* length, std::uint32_t size)
{
    auto fn = Bound().IOGetUnitIdentifier;
    return fn != nullptr ? fn(deviceId, buffer, length, size) : kIoUnavailable;
}

void IOIgnoreBLEEventNotification(std::uint32_t handle, std::int32_t ignore)
{
    if (auto fn = Bound().IOIgnoreBLEEventNotification)
        fn(handle, ignore);
}

} // namespace IoForward

IoFunctionTable ForwardingFunctionTable()
{
    IoFunctionTable table;
    table.IOInit = IoForward::IOInit;
    table.IOExit = IoForward::IOExit;
    table.IOStartDiscovery = IoForward::IOStartDiscovery;
    table.IOStopDiscovery = IoForward::IOStopDiscovery;
    table.IOGetDeviceName = IoForward::IOGetDeviceName;
    table.IOGetConnectionType = IoForward::IOGetConnectionType;
    table.IOGetUnitIdentifier = IoForward::IOGetUnitIdentifier;
    table.IOOpen = IoForward::IOOpen;
    table.IOClose = IoForward::IOClose;
    table.IOWrite = IoForward::IOWrite;
    table.IORead = IoForward::IORead;
    table.IOIgnoreBLEEventNotification = IoForward::IOIgnoreBLEEventNotification;
    return table;
}

} // namespace ORVEL
