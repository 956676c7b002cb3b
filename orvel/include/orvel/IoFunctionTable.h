// The twelve entry points of the spectrometer I/O library that the SDK calls,
// in the order the SDK indexes them. The SDK only borrows a table; its owner
// keeps it alive for as long as an SDK controller uses it.
#pragma once

#include <contracts/OrvelIo.h>

namespace ORVEL {

struct IoFunctionTable {
    OrvelIoInitFn IOInit = nullptr;
    OrvelIoExitFn IOExit = nullptr;
    OrvelIoStartDiscoveryFn IOStartDiscovery = nullptr;
    OrvelIoStopDiscoveryFn IOStopDiscovery = nullptr;
    OrvelIoGetDeviceNameFn IOGetDeviceName = nullptr;
    OrvelIoGetConnectionTypeFn IOGetConnectionType = nullptr;
    OrvelIoGetUnitIdentifierFn IOGetUnitIdentifier = nullptr;
    OrvelIoOpenFn IOOpen = nullptr;
    OrvelIoCloseFn IOClose = nullptr;
    OrvelIoWriteFn IOWrite = nullptr;
    OrvelIoReadFn IORead = nullptr;
    OrvelIoIgnoreBLEEventNotificationFn IOIgnoreBLEEventNotification = nullptr;
};

// The status every call answers when the library is not bound.
inline constexpr OrvelIoStatus kIoUnavailable = 100;

} // namespace ORVEL
