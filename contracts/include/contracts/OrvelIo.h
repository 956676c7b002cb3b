// Call contract of the maker's spectrometer I/O library "orvelio.dll": twelve
// plain C functions (the platform's default C calling convention), loaded at
// run time by the spectrometer SDK. Every value-returning export answers a
// 16-bit status, 0 for success. Callbacks arrive on threads of the library,
// never inside a call of its user.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define ORVELIO_EXPORT __declspec(dllexport)
#else
#define ORVELIO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

typedef std::uint16_t OrvelIoStatus;

// Called once for every instrument found; the result means nothing.
typedef std::int32_t (*OrvelIoDiscoveryCallback)(std::uint32_t deviceId, void* context);
struct OrvelIoDiscoveryRegistration {
    void* context;
    OrvelIoDiscoveryCallback callback;
};

// Bytes the instrument sends on its own; at least one byte is passed. The
// middle value carries nothing the caller needs.
typedef void (*OrvelIoEventCallback)(const std::uint8_t* bytes, std::uint32_t unused,
                                     void* context);
struct OrvelIoEventRegistration {
    void* context;
    OrvelIoEventCallback callback;
};

typedef OrvelIoStatus (*OrvelIoInitFn)(std::int32_t option);
typedef void (*OrvelIoExitFn)();
typedef OrvelIoStatus (*OrvelIoStartDiscoveryFn)(OrvelIoDiscoveryRegistration* registration);
typedef void (*OrvelIoStopDiscoveryFn)();
// IOClose returns only when no event callback for the handle runs any more;
// none arrives after it.
typedef OrvelIoStatus (*OrvelIoOpenFn)(std::uint32_t deviceId, std::uint32_t* handle,
                                       OrvelIoEventRegistration* events);
typedef void (*OrvelIoCloseFn)(std::uint32_t* handle);
// count is never above orvelio::kMaxWrite.
typedef OrvelIoStatus (*OrvelIoWriteFn)(std::uint32_t handle, const std::uint8_t* bytes,
                                        std::uint32_t count, std::uint32_t timeoutSeconds);
// 0 once count bytes are stored; 3 when fewer arrived before the time-out
// (the bytes not received are left as they were).
typedef OrvelIoStatus (*OrvelIoReadFn)(std::uint32_t handle, std::uint8_t* buffer,
                                       std::uint32_t count, std::uint32_t timeoutSeconds);
typedef OrvelIoStatus (*OrvelIoGetConnectionTypeFn)(std::uint32_t deviceId, std::int32_t* type);
typedef OrvelIoStatus (*OrvelIoGetDeviceNameFn)(std::uint32_t deviceId, char* buffer,
                                                std::uint32_t size);
typedef OrvelIoStatus (*OrvelIoGetUnitIdentifierFn)(std::uint32_t deviceId, std::uint8_t* buffer,
                                                    std::uint32_t* length, std::uint32_t size);
// ignore: 1 holds back event callbacks, 0 resumes them.
typedef void (*OrvelIoIgnoreBLEEventNotificationFn)(std::uint32_t handle, std::int32_t ignore);

} // extern "C"

namespace orvelio {

inline constexpr const wchar_t* kLibraryFileName = L"orvelio.dll";

inline constexpr const char* kIOInit = "IOInit";
inline constexpr const char* kIOExit = "IOExit";
inline constexpr const char* kIOStartDiscovery = "IOStartDiscovery";
inline constexpr const char* kIOStopDiscovery = "IOStopDiscovery";
inline constexpr const char* kIOOpen = "IOOpen";
inline constexpr const char* kIOClose = "IOClose";
inline constexpr const char* kIOWrite = "IOWrite";
inline constexpr const char* kIORead = "IORead";
inline constexpr const char* kIOGetConnectionType = "IOGetConnectionType";
inline constexpr const char* kIOGetDeviceName = "IOGetDeviceName";
inline constexpr const char* kIOGetUnitIdentifier = "IOGetUnitIdentifier";
inline constexpr const char* kIOIgnoreBLEEventNotification = "IOIgnoreBLEEventNotification";

inline constexpr std::uint32_t kMaxWrite = 512;
inline constexpr std::uint32_t kDeviceNameSize = 17;     // 16 characters and the NUL
inline constexpr std::uint32_t kUnitIdentifierSize = 36; // bytes

inline constexpr OrvelIoStatus kShortRead = 3;

} // namespace orvelio
