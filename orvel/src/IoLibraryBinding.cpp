#include "orvel/IoLibraryBinding.h"

#include "platform/Process.h"

namespace ORVEL {
namespace {

template <typename Fn>
bool Resolve(const platform::DynamicLibrary& library, const char* name, Fn& export_)
{
    export_ = library.Function<Fn>(name);
    return export_ != nullptr;
}

bool ResolveAll(const platform::DynamicLibrary& library, IoFunctionTable& exports)
{
    // Every name is looked up, so a partial table never outlives this call.
    bool all = Resolve(library, orvelio::kIOInit, exports.IOInit);
    all &= Resolve(library, orvelio::kIOExit, exports.IOExit);
    all &= Resolve(library, orvelio::kIOStartDiscovery, exports.IOStartDiscovery);
    all &= Resolve(library, orvelio::kIOStopDiscovery, exports.IOStopDiscovery);
    all &= Resolve(library, orvelio::kIOOpen, exports.IOOpen);
    all &= Resolve(library, orvelio::kIOClose, exports.IOClose);
    all &= Resolve(library, orvelio::kIOWrite, exports.IOWrite);
    all &= Resolve(library, orvelio::kIORead, exports.IORead);
    all &= Resolve(library, orvelio::kIOGetConnectionType, exports.IOGetConnectionType);
    all &= Resolve(library, orvelio::kIOGetDeviceName, exports.IOGetDeviceName);
    all &= Resolve(library, orvelio::kIOGetUnitIdentifier, exports.IOGetUnitIdentifier);
    all &= Resolve(library, orvelio::kIOIgnoreBLEEventNotification,
                   exports.IOIgnoreBLEEventNotification);
    return all;
}

const IoFunctionTable& Bound()
{
    return IoLibraryBinding::Instance().Exports();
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
    return fn != nullptr ? fn(option) : kIoUnavailable;
}

void IOExit()
{
    if (auto fn = Bound().IOExit)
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
