// The call contract of the printer's bidirectional communication library
// ("KWAPI.DLL", or the file the printer driver names): its twelve exports and
// the values both the printer program and our own build of the library rely
// on. Every argument and result is a 32-bit integer or a pointer.
//
// Threads. Pressbridge has one thread, and every entry is called on it,
// holding no lock: a printer operation binds the library, initialises it,
// runs its exchanges one after another, each on a channel opened for it and
// closed at its end, and releases it before the answer. The library never
// calls back, and any entry may block its caller while the printer is
// slow (KWReceive up to its wait argument). Each entry below says when it
// is called.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define KWAPI_CALL __stdcall
#else
#define KWAPI_CALL
#endif

namespace kwapi {

// The library loaded by this name when no printer names one.
constexpr const char* kDefaultLibraryName = "KWAPI.DLL";

// The first argument of KWGetAvailableChannel and KWOpenChannel.
constexpr std::int32_t kLocalPrinter = 1;
// KWGetAvailableChannel with a null list: the needed size is in *size.
constexpr std::int32_t kNeedListBuffer = -4;

// Channel kinds.
constexpr std::int32_t kChannelSnmp = 4;
constexpr std::int32_t kChannelRawWithReply = 0x10010003;
constexpr std::int32_t kChannelRawOneWay = 0x10000005;

// One entry of the channel list: a 32-bit kind (little-endian), a flag byte
// whose low three bits are all set on a usable channel, three bytes unused.
constexpr std::size_t kChannelEntrySize = 8;
constexpr std::size_t kChannelFlagOffset = 4;
constexpr std::uint8_t kChannelUsableBits = 0x07;

// The buffer size of status reads and receives.
constexpr std::size_t kTransferSize = 512;
// Every reply of the printer starts with this marker.
constexpr char kReplyMarker[] = "@BDC PS\r\n";
constexpr std::size_t kReplyMarkerSize = sizeof kReplyMarker - 1;

// The wait argument of KWReceive; the library counts it in milliseconds.
constexpr std::int32_t kReceiveWait = 10000;

} // namespace kwapi

extern "C" {

// Once per connection, right after binding.
typedef std::int32_t(KWAPI_CALL* KWInitializeFn)();
// At the end of a connection, and again as the binding is freed: a second
// release must do no harm.
typedef std::int32_t(KWAPI_CALL* KWReleaseFn)();
// printer, identification text buffer and its size: 0 on success.
// Bound, never called.
typedef std::int32_t(KWAPI_CALL* KWGetDeviceIDFn)(std::int32_t where, const char* printer,
                                                  char* buffer, std::int32_t* size);
// With list == nullptr: kNeedListBuffer and the needed size in bytes; with a
// list: the number of entries written.
// Twice in a row (size, then list) to settle the channel kind of a printer.
typedef std::int32_t(KWAPI_CALL* KWGetAvailableChannelFn)(std::int32_t where, const char* printer,
                                                          void* list, std::int32_t* size);
// A channel handle above 0, or a negative error.
// At the start of each exchange; the channel lives only for it.
typedef std::int32_t(KWAPI_CALL* KWOpenChannelFn)(std::int32_t where, const char* printer,
                                                  std::int32_t kind);
// At the end of each exchange that opened a channel, on every path.
typedef std::int32_t(KWAPI_CALL* KWCloseChannelFn)(std::int32_t channel);
// Bound, never called.
typedef std::int32_t(KWAPI_CALL* KWSetOptionFn)(std::int32_t channel, std::int32_t option,
                                                std::int32_t value);
// Bound, never called.
typedef std::int32_t(KWAPI_CALL* KWGetOptionFn)(std::int32_t channel, std::int32_t option,
                                                void* value, std::int32_t* size);
// Bound, never called: no receive is ever ended from another thread.
typedef std::int32_t(KWAPI_CALL* KWReceiveCancelFn)(std::int32_t channel);
// A status read on its own channel. Above 0: the status text is in the
// buffer and *size holds its length.
typedef std::int32_t(KWAPI_CALL* KWGetStatusFn)(std::int32_t channel, unsigned char* buffer,
                                                std::int32_t* size);
// A command on the exchange's channel. Above 0 on success.
typedef std::int32_t(KWAPI_CALL* KWSendFn)(std::int32_t channel, const unsigned char* data,
                                           std::int32_t count);
// Blocks up to wait (kReceiveWait) for the reply's next bytes; the caller
// asks again on 0. Above 0: bytes received (at most *size); 0: nothing yet;
// below 0: error.
typedef std::int32_t(KWAPI_CALL* KWReceiveFn)(std::int32_t channel, unsigned char* buffer,
                                              std::int32_t* size, std::int32_t wait);

} // extern "C"

// The twelve exports, in the order the binding looks them up and keeps them:
// X(name, operation, parameters, arguments), with name##Fn above as the
// export's type and operation the binding's call of it. The binding's entry
// table, its lookups, its completeness check and the bodies of its calls all
// come from this list, so an export is added here (with its type above and
// its call among the binding's operations) and in the library's stand-in.
#define KWAPI_EXPORTS(X)                                                                           \
    X(KWInitialize, Initialize, (), ())                                                            \
    X(KWRelease, Release, (), ())                                                                  \
    X(KWGetDeviceID, GetDeviceID,                                                                  \
      (std::int32_t where, const char* printer, char* buffer, std::int32_t* size),                 \
      (where, printer, buffer, size))                                                              \
    X(KWGetAvailableChannel, GetAvailableChannel,                                                  \
      (std::int32_t where, const char* printer, void* list, std::int32_t* size),                   \
      (where, printer, list, size))                                                                \
    X(KWOpenChannel, OpenChannel, (std::int32_t where, const char* printer, std::int32_t kind),    \
      (where, printer, kind))                                                                      \
    X(KWCloseChannel, CloseChannel, (std::int32_t channel), (channel))                             \
    X(KWSetOption, SetOption, (std::int32_t channel, std::int32_t option, std::int32_t value),     \
      (channel, option, value))                                                                    \
    X(KWGetOption, GetOption,                                                                      \
      (std::int32_t channel, std::int32_t option, void* value, std::int32_t* size),                \
      (channel, option, value, size))                                                              \
    X(KWReceiveCancel, ReceiveCancel, (std::int32_t channel), (channel))                           \
    X(KWGetStatus, GetStatus, (std::int32_t channel, unsigned char* buffer, std::int32_t* size),   \
      (channel, buffer, size))                                                                     \
    X(KWSend, Send, (std::int32_t channel, const unsigned char* data, std::int32_t count),         \
      (channel, data, count))                                                                      \
    X(KWReceive, Receive,                                                                          \
      (std::int32_t channel, unsigned char* buffer, std::int32_t* size, std::int32_t wait),        \
      (channel, buffer, size, wait))
