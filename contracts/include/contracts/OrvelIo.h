// Call contract of the maker's spectrometer I/O library "orvelio.dll": twelve
// plain C functions (the platform's default C calling convention), loaded at
// run time by the spectrometer SDK. Every value-returning export answers a
// 16-bit status, 0 for success. Callbacks arrive on threads of the library,
// never inside a call of its user.
//
// Threads. The SDK calls the library from the request thread and from the
// RM-40 back-end's line worker, always through its I/O agent, whose lock
// keeps single calls apart (a chunked write holds it for all its blocks);
// the discovery callback calls back in through the same agent. Hence:
// - IOStopDiscovery, IOClose and IOExit wait for the library's threads
//   (a callback under way ends first, none comes afterwards): call them
//   without the agent lock and without any lock a callback takes, or a
//   callback waiting for it would never end.
// - Every other export returns without waiting for a callback and is called
//   under the agent lock; none calls back inside the call.
// - A request written with IOWrite and its reply read back with IORead,
//   acknowledged by one more IOWrite, form one exchange. The instrument
//   takes one exchange at a time, so two exchanges on one handle must not
//   interleave, and the agent lock, held per call, does not keep them
//   apart. The caller serialises each exchange, request to acknowledgement,
//   under one exchange lock of its own per instrument; not under the SDK's
//   device lock, which the event gate takes on an I/O library thread while
//   the exchange runs, nor under the agent lock.
// - The discovery callback runs on a library thread and calls
//   IOGetDeviceName, IOGetUnitIdentifier and IOGetConnectionType back for
//   the device it reports; it waits for the agent lock meanwhile, as long
//   as an exchange's read may take.
// - The event callback runs on a library thread, under no lock of the
//   library; it takes the SDK's device lock and then its controller lock
//   and calls the user's event function under both (the RM-40 back-end sets
//   a flag, or starts the line's worker after joining the one that armed
//   it). It never calls into the library.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define ORVELIO_EXPORT __declspec(dllexport)
#else
#define ORVELIO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

typedef std::uint16_t OrvelIoStatus;

// Called once for every instrument found, on a thread of the library, after
// IOStartDiscovery has returned and until IOStopDiscovery returns; the
// result means nothing.
typedef std::int32_t (*OrvelIoDiscoveryCallback)(std::uint32_t deviceId, void* context);
struct OrvelIoDiscoveryRegistration {
    void* context;
    OrvelIoDiscoveryCallback callback;
};

// Bytes the instrument sends on its own; at least one byte is passed. The
// middle value carries nothing the caller needs. Called on a thread of the
// library between IOOpen and the return of IOClose, held back while
// IOIgnoreBLEEventNotification asks so.
typedef void (*OrvelIoEventCallback)(const std::uint8_t* bytes, std::uint32_t unused,
                                     void* context);
struct OrvelIoEventRegistration {
    void* context;
    OrvelIoEventCallback callback;
};

// Request thread, while the SDK starts; under the agent lock.
typedef OrvelIoStatus (*OrvelIoInitFn)(std::int32_t option);
// Request thread, as the SDK is finalised; without the agent lock. Waits
// for the library's threads; no callback comes afterwards.
typedef void (*OrvelIoExitFn)();
// Request thread (OpenDevice, under the back-end's own lock, which no
// callback takes); under the agent lock. Returns at once; the discovery
// callbacks follow on a library thread.
typedef OrvelIoStatus (*OrvelIoStartDiscoveryFn)(OrvelIoDiscoveryRegistration* registration);
// Request thread (OpenDevice, under the back-end's own lock); without the
// agent lock. Returns when no discovery callback runs any more.
typedef void (*OrvelIoStopDiscoveryFn)();
// Request thread (OpenDevice); under the agent lock. The handle's event
// callbacks follow on a library thread.
typedef OrvelIoStatus (*OrvelIoOpenFn)(std::uint32_t deviceId, std::uint32_t* handle,
                                       OrvelIoEventRegistration* events);
// Request thread (Exit, destruction, a connect that failed); without the
// agent lock. Returns only when no event callback for the handle runs any
// more; none arrives after it.
typedef void (*OrvelIoCloseFn)(std::uint32_t* handle);
// count is never above orvelio::kMaxWrite. The thread running an exchange
// (request thread or the line worker), under the agent lock and the
// caller's exchange lock; blocks up to its time-out.
typedef OrvelIoStatus (*OrvelIoWriteFn)(std::uint32_t handle, const std::uint8_t* bytes,
                                        std::uint32_t count, std::uint32_t timeoutSeconds);
// 0 once count bytes are stored; 3 when fewer arrived before the time-out
// (the bytes not received are left as they were). The thread running an
// exchange, under the agent lock and the caller's exchange lock; blocks up
// to its time-out, which holds every other call through the agent as long.
typedef OrvelIoStatus (*OrvelIoReadFn)(std::uint32_t handle, std::uint8_t* buffer,
                                       std::uint32_t count, std::uint32_t timeoutSeconds);
// These three: on the library's discovery thread, from inside the discovery
// callback, under the agent lock.
typedef OrvelIoStatus (*OrvelIoGetConnectionTypeFn)(std::uint32_t deviceId, std::int32_t* type);
typedef OrvelIoStatus (*OrvelIoGetDeviceNameFn)(std::uint32_t deviceId, char* buffer,
                                                std::uint32_t size);
typedef OrvelIoStatus (*OrvelIoGetUnitIdentifierFn)(std::uint32_t deviceId, std::uint8_t* buffer,
                                                    std::uint32_t* length, std::uint32_t size);
// ignore: 1 holds back event callbacks, 0 resumes them. Around the write
// and read of each exchange, on its thread, under the agent lock.
typedef void (*OrvelIoIgnoreBLEEventNotificationFn)(std::uint32_t handle, std::int32_t ignore);

} // extern "C"

// The twelve exports, in the order the binding looks them up: X(name, type).
// The binding's lookups, its forwarders and the table of forwarders the SDK
// is given all come from this list, so an export is added here, in the
// SDK's table (whose order the SDK indexes) and in the library's stand-in.
#define ORVELIO_EXPORTS(X)                                                                         \
    X(IOInit, OrvelIoInitFn)                                                                       \
    X(IOExit, OrvelIoExitFn)                                                                       \
    X(IOStartDiscovery, OrvelIoStartDiscoveryFn)                                                   \
    X(IOStopDiscovery, OrvelIoStopDiscoveryFn)                                                     \
    X(IOOpen, OrvelIoOpenFn)                                                                       \
    X(IOClose, OrvelIoCloseFn)                                                                     \
    X(IOWrite, OrvelIoWriteFn)                                                                     \
    X(IORead, OrvelIoReadFn)                                                                       \
    X(IOGetConnectionType, OrvelIoGetConnectionTypeFn)                                             \
    X(IOGetDeviceName, OrvelIoGetDeviceNameFn)                                                     \
    X(IOGetUnitIdentifier, OrvelIoGetUnitIdentifierFn)                                             \
    X(IOIgnoreBLEEventNotification, OrvelIoIgnoreBLEEventNotificationFn)

namespace orvelio {

inline constexpr const wchar_t* kLibraryFileName = L"orvelio.dll";

inline constexpr std::uint32_t kMaxWrite = 512;
inline constexpr std::uint32_t kDeviceNameSize = 17;     // 16 characters and the NUL
inline constexpr std::uint32_t kUnitIdentifierSize = 36; // bytes

inline constexpr OrvelIoStatus kShortRead = 3;

} // namespace orvelio
