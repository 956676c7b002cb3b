// The twelve exports of the simulated bidirectional printer library.
#include "PrinterConfig.h"
#include "PrinterState.h"
#include "SnmpAgent.h"

#include <contracts/Kwapi.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#if defined(_WIN32)
// C linkage keeps the exported names free of C++ mangling, so a program that loads the library can
// look the functions up by name.
#define KWAPI_EXPORT extern "C" __declspec(dllexport)
#else
#define KWAPI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace kwapisim {

// Defined in JobWatch.cpp.
std::string CurrentJob(const std::string& printerName, const PrinterConfig& config);

namespace {

// These are negative so that they stay apart from handles, which start at 1, and from the byte and
// entry counts that other exports return.
constexpr std::int32_t kUnknownChannel = -1;
constexpr std::int32_t kNoSuchPrinterChannel = -2;
constexpr std::int32_t kBadArgument = -3;
// The longest the library waits in KWReceive for bytes that are not there.
constexpr std::int32_t kLongestIdleWaitMs = 20;

// The config is the one loaded when the channel was opened: sends go by this copy, while
// KWGetStatus loads the printer's config again on every call.
struct OpenChannel {
    std::string printer;
    std::int32_t kind;
    PrinterConfig config;
    Bytes pending; // reply bytes not yet received
};

// Guards channels and nextHandle. The exports write their journal line before they take it or
// after they let it go.
std::mutex channelsLock;
std::map<std::int32_t, OpenChannel> channels;
// Counts up and is not set back by KWRelease, so a handle kept past a release gets kUnknownChannel
// instead of reaching a newer channel.
std::int32_t nextHandle = 1;

bool Usable(const ChannelEntry& entry)
{
    // All bits of the mask must be set; a plain non-zero test would also accept an entry that has
    // only some of them.
    return (entry.flags & kwapi::kChannelUsableBits) == kwapi::kChannelUsableBits;
}

bool HasUsable(const PrinterConfig& config, std::int32_t kind)
{
    for (const auto& entry : config.channels)
        if (entry.kind == kind && Usable(entry))
            return true;
    return false;
}

// A raw one-way channel opens on a printer that has a raw channel with
// replies: it is the direct way to that channel.
bool CanOpen(const PrinterConfig& config, std::int32_t kind)
{
    // With only a usable raw channel with replies configured, both raw kinds open. The reverse
    // does not hold: a one-way entry alone does not open the kind with replies.
    return HasUsable(config, kind) ||
           (kind == kwapi::kChannelRawOneWay && HasUsable(config, kwapi::kChannelRawWithReply));
}

std::string Hex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
    }
    return text;
}

// Puts the marker in front of the answer, without the marker's terminating zero, which would
// otherwise sit between the two.
Bytes Marked(const Bytes& answer)
{
    Bytes reply(kwapi::kReplyMarker, kwapi::kReplyMarker + std::strlen(kwapi::kReplyMarker));
    reply.insert(reply.end(), answer.begin(), answer.end());
    return reply;
}

// A reply that never carries what the program looks for: no marker, and
// on SNMP an identifier that does not echo the command.
void QueueReply(OpenChannel& channel, const Bytes& answer, const SnmpRequest* request)
{
    const ReplyMode mode = channel.config.reply;
    // The command has already been carried out by now: in this mode a CID write is saved and only
    // its reply is missing.
    if (mode == ReplyMode::None)
        return;
    const Bytes value = mode == ReplyMode::NoMarker ? answer : Marked(answer);
    if (request == nullptr) {
        // Appended, not replaced: two sends before a receive leave both replies back to back, in
        // the order they were sent.
        channel.pending.insert(channel.pending.end(), value.begin(), value.end());
        return;
    }
    Bytes oid = request->oidContent;
    if (mode == ReplyMode::NoMarker)
        oid.resize(7); // 1.3.6.1.4.1 and the first byte of the enterprise
    const Bytes response = EncodeGetResponse(*request, oid, value);
    channel.pending.insert(channel.pending.end(), response.begin(), response.end());
}

void HandleSnmp(OpenChannel& channel, const std::uint8_t* data, std::size_t size)
{
    // An agent drops what it cannot take, without an answer.
    const auto request = DecodeGetRequest(data, size);
    // In SNMP the version field 0 stands for version 1. A wrong version or community ends here in
    // silence, and KWSend still reports the bytes as sent.
    if (!request || request->version != 0 || request->community != channel.config.community)
        return;
    const auto command = CommandOf(*request, channel.config.enterprise);
    if (!command)
        return;
    // There is no answer for a command shorter than two bytes or for a CID read in the mode None;
    // the queue then stays as it was.
    if (const auto answer = AnswerCommand(channel.printer, *command, channel.config))
        QueueReply(channel, *answer, &*request);
}

// The bytes of one send are taken as one whole command: nothing is kept to be joined with a later
// send. The null request tells QueueReply to leave out the SNMP wrapping.
void HandleRaw(OpenChannel& channel, const std::uint8_t* data, std::size_t size)
{
    if (const auto answer =
            AnswerCommand(channel.printer, Bytes(data, data + size), channel.config))
        QueueReply(channel, *answer, nullptr);
}

} // namespace
} // namespace kwapisim

using namespace kwapisim;

KWAPI_EXPORT std::int32_t KWAPI_CALL KWInitialize()
{
    Journal("KWInitialize");
    // A fault set up for this step becomes the return value; without one the call succeeds with 0.
    return LibraryFault("initialize").value_or(0);
}

KWAPI_EXPORT std::int32_t KWAPI_CALL KWRelease()
{
    Journal("KWRelease");
    std::lock_guard<std::mutex> guard(channelsLock);
    // Channels still open are dropped together with their unreceived replies; the caller need not
    // have closed them.
    channels.clear();
    return 0;
}

// On entry *size is the room including the terminating zero, on return the length without it. A
// longer text is cut and the call still returns 0: with *size 10, nine characters "MFG:SIM;M" are
// copied, the zero goes to index 9 and *size becomes 9.
KWAPI_EXPORT std::int32_t KWAPI_CALL KWGetDeviceID(std::int32_t where, const char* printer,
                                                   char* buffer, std::int32_t* size)
{
    if (where != kwapi::kLocalPrinter || printer == nullptr || buffer == nullptr ||
        size == nullptr || *size <= 0)
        return kBadArgument;
    const PrinterConfig config = LoadPrinterConfig(printer);
    const std::string id = "MFG:SIM;MDL:" + config.identification + ";CMD:REMOTE1;";
    const std::size_t copied =
        std::min<std::size_t>(id.size(), static_cast<std::size_t>(*size) - 1);
    std::memcpy(buffer, id.data(), copied);
    buffer[copied] = '\0';
    *size = static_cast<std::int32_t>(copied);
    return 0;
}

KWAPI_EXPORT std::int32_t KWAPI_CALL KWGetAvailableChannel(std::int32_t where, const char* printer,
                                                           void* list, std::int32_t* size)
{
    if (where != kwapi::kLocalPrinter || printer == nullptr || size == nullptr)
        return kBadArgument;
    Journal(std::string("KWGetAvailableChannel ") + printer + (list ? " list" : " size"));
    const PrinterConfig config = LoadPrinterConfig(printer);
    const auto needed =
        static_cast<std::int32_t>(config.channels.size() * kwapi::kChannelEntrySize);
    // Callers ask twice: first with a null list to learn the size, then with a buffer of that
    // size. A buffer too small for all entries gets none, only the size needed.
    if (list == nullptr || *size < needed) {
        *size = needed;
        return kwapi::kNeedListBuffer;
    }
    auto* out = static_cast<std::uint8_t*>(list);
    // Entries go out whether usable or not, so the caller has to judge the flags itself. The kind
    // is written low byte first, whatever the byte order of the machine.
    for (const auto& entry : config.channels) {
        const auto kind = static_cast<std::uint32_t>(entry.kind);
        const std::uint8_t bytes[kwapi::kChannelEntrySize] = {static_cast<std::uint8_t>(kind),
                                                              static_cast<std::uint8_t>(kind >> 8),
                                                              static_cast<std::uint8_t>(kind >> 16),
                                                              static_cast<std::uint8_t>(kind >> 24),
                                                              entry.flags,
                                                              0,
                                                              0,
                                                              0};
        std::memcpy(out, bytes, sizeof bytes);
        out += sizeof bytes;
    }
    *size = needed;
    return static_cast<std::int32_t>(config.channels.size());
}

KWAPI_EXPORT std::int32_t KWAPI_CALL KWOpenChannel(std::int32_t where, const char* printer,
                                                   std::int32_t kind)
{
    if (where != kwapi::kLocalPrinter || printer == nullptr)
        return kBadArgument;
    Journal(std::string("KWOpenChannel ") + printer + " " + std::to_string(kind));
    PrinterConfig config = LoadPrinterConfig(printer);
    // A configured result is returned as it is and goes before the check of the kind; no channel
    // is registered for it.
    if (config.openChannelResult)
        return *config.openChannelResult;
    if (!CanOpen(config, kind))
        return kNoSuchPrinterChannel;
    std::lock_guard<std::mutex> guard(channelsLock);
    const std::int32_t handle = nextHandle++;
    channels[handle] = OpenChannel{printer, kind, std::move(config), {}};
    return handle;
}

KWAPI_EXPORT std::int32_t KWAPI_CALL KWCloseChannel(std::int32_t channel)
{
    Journal("KWCloseChannel " + std::to_string(channel));
    std::lock_guard<std::mutex> guard(channelsLock);
    // Closing the same handle twice gives 0 and then kUnknownChannel, as erase finds nothing the
    // second time.
    return channels.erase(channel) == 1 ? 0 : kUnknownChannel;
}

// Options have no effect here: the option and its value are ignored and only the handle is
// checked.
KWAPI_EXPORT std::int32_t KWAPI_CALL KWSetOption(std::int32_t channel, std::int32_t, std::int32_t)
{
    std::lock_guard<std::mutex> guard(channelsLock);
    return channels.count(channel) == 1 ? 0 : kUnknownChannel;
}

KWAPI_EXPORT std::int32_t KWAPI_CALL KWGetOption(std::int32_t channel, std::int32_t, void*,
                                                 std::int32_t* size)
{
    std::lock_guard<std::mutex> guard(channelsLock);
    if (channels.count(channel) == 0)
        return kUnknownChannel;
    // Reports an option value of no bytes; the caller's buffer is not written.
    if (size != nullptr)
        *size = 0;
    return 0;
}

#if !defined(KWAPI_SIM_WITHOUT_RECEIVE_CANCEL)
KWAPI_EXPORT std::int32_t KWAPI_CALL KWReceiveCancel(std::int32_t channel)
{
    std::lock_guard<std::mutex> guard(channelsLock);
    const auto found = channels.find(channel);
    if (found == channels.end())
        return kUnknownChannel;
    // Throws away reply bytes still queued, so that the next receive does not start with the rest
    // of an earlier reply. The channel stays open.
    found->second.pending.clear();
    return 0;
}
#endif

KWAPI_EXPORT std::int32_t KWAPI_CALL KWGetStatus(std::int32_t channel, unsigned char* buffer,
                                                 std::int32_t* size)
{
    if (buffer == nullptr || size == nullptr || *size <= 0)
        return kBadArgument;
    std::unique_lock<std::mutex> guard(channelsLock);
    const auto found = channels.find(channel);
    if (found == channels.end())
        return kUnknownChannel;
    // Copied because the lock is given up next: another thread may then close the channel, and
    // found would no longer be valid.
    const std::string printer = found->second.printer;
    guard.unlock();
    Journal("KWGetStatus " + std::to_string(channel));
    const PrinterConfig config = LoadPrinterConfig(printer);
    // With a configured result the buffer and *size stay as the caller passed them.
    if (config.getStatusResult)
        return *config.getStatusResult;
    const Bytes text = StatusText(config, CurrentJob(printer, config));
    // Unlike the device ID, the status gets no terminating zero and may fill the whole buffer; the
    // length comes back both in *size and as the return value.
    const std::size_t copied = std::min<std::size_t>(text.size(), static_cast<std::size_t>(*size));
    std::memcpy(buffer, text.data(), copied);
    *size = static_cast<std::int32_t>(copied);
    return static_cast<std::int32_t>(copied);
}

KWAPI_EXPORT std::int32_t KWAPI_CALL KWSend(std::int32_t channel, const unsigned char* data,
                                            std::int32_t count)
{
    if (data == nullptr || count <= 0)
        return kBadArgument;
    Journal("KWSend " + std::to_string(channel) + " " + Hex(data, static_cast<std::size_t>(count)));
    // Held while the command is carried out, so two threads writing CIDs cannot interleave the
    // loading and saving of the slot file and lose one of the writes.
    std::lock_guard<std::mutex> guard(channelsLock);
    const auto found = channels.find(channel);
    if (found == channels.end())
        return kUnknownChannel;
    OpenChannel& open = found->second;
    // A configured result stands in for the whole send: the command is not carried out and no
    // reply is queued.
    if (open.config.sendResult)
        return *open.config.sendResult;
    if (open.kind == kwapi::kChannelSnmp)
        HandleSnmp(open, data, static_cast<std::size_t>(count));
    else
        HandleRaw(open, data, static_cast<std::size_t>(count));
    // The full count is returned even when the command was dropped or has no reply; the caller
    // learns that only from KWReceive, which then has nothing to hand out.
    return count;
}

// Hands out at most *size pending bytes (and no more than the printer's
// receive chunk) and leaves *size as it is: it is the room of the buffer.
// With nothing pending it waits a little, then says 0.
KWAPI_EXPORT std::int32_t KWAPI_CALL KWReceive(std::int32_t channel, unsigned char* buffer,
                                               std::int32_t* size, std::int32_t wait)
{
    if (buffer == nullptr || size == nullptr || *size <= 0)
        return kBadArgument;
    {
        std::lock_guard<std::mutex> guard(channelsLock);
        const auto found = channels.find(channel);
        if (found == channels.end())
            return kUnknownChannel;
        Bytes& pending = found->second.pending;
        if (!pending.empty()) {
            std::size_t count =
                std::min<std::size_t>(pending.size(), static_cast<std::size_t>(*size));
            if (const std::size_t chunk = found->second.config.receiveChunk; chunk > 0)
                count = std::min(count, chunk);
            std::memcpy(buffer, pending.data(), count);
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
            return static_cast<std::int32_t>(count);
        }
    }
    const std::int32_t idle = std::max<std::int32_t>(0, std::min(wait, kLongestIdleWaitMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(idle));
    return 0;
}
