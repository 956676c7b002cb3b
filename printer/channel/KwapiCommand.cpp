#include "channel/KwapiCommand.h"

#include "channel/SnmpFraming.h"
#include "corvid/LittleEndian.h"
#include "platform/Time.h"

#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace Sotal {
namespace {

constexpr std::int32_t kMaxChannelListSize = 1 << 16;

bool IsChannelKind(std::int32_t kind)
{
    return kind == kwapi::kChannelSnmp || kind == kwapi::kChannelRawWithReply ||
           kind == kwapi::kChannelRawOneWay;
}

// The first usable entry of kind in the list, in list order.
bool HasUsable(const std::vector<std::uint8_t>& list, std::size_t entries, std::int32_t kind)
{
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = i * kwapi::kChannelEntrySize;
        const std::optional<std::uint32_t> entryKind = corvid::ReadLittleEndian32(list, entry);
        const std::uint8_t flags = list[entry + kwapi::kChannelFlagOffset];
        if (entryKind && static_cast<std::int32_t>(*entryKind) == kind &&
            (flags & kwapi::kChannelUsableBits) == kwapi::kChannelUsableBits)
            return true;
    }
    return false;
}

// The status text's bytes that were received: the size the library left,
// when it is one, else the whole buffer.
std::size_t ReceivedStatusBytes(std::int32_t size)
{
    // Zero, a negative size or one beyond the buffer falls back to the whole buffer. ReadStatus
    // zeroes that buffer before the call, so the bytes searched are defined even where the library
    // wrote nothing.
    return size > 0 && static_cast<std::size_t>(size) <= kwapi::kTransferSize
               ? static_cast<std::size_t>(size)
               : kwapi::kTransferSize;
}

// Offset just after the first CR LF of the text (up to its first 0 byte), or
// 0 when it holds none.
std::size_t AfterFirstLineEnd(const std::uint8_t* text, std::size_t size)
{
    const void* nul = std::memchr(text, 0, size);
    const std::size_t length = nul != nullptr ? static_cast<const std::uint8_t*>(nul) - text : size;
    // For OK CR LF the pair starts at offset 2 and the result is 4. A found offset is at least 2,
    // which leaves 0 free to mean none.
    for (std::size_t i = 0; i + 1 < length; ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n')
            return i + 2;
    }
    return 0;
}

} // namespace

CKwapiCommand::CKwapiCommand(CKwapi* kwapi, const ChannelSettings& settings, std::int32_t kind)
    : kwapi_(kwapi), settings_(settings), kind_(kind)
{
}

int CKwapiCommand::SelectChannelKind(const std::string& printerName)
{
    if (kwapi_ == nullptr)
        return kNoChannel;
    // The library is asked twice: the first call, without a list, leaves the size needed, and the
    // second fills a buffer of that size. Any other answer to the first call is handed back as the
    // result.
    std::int32_t size = 0;
    const int answer =
        kwapi_->GetAvailableChannel(kwapi::kLocalPrinter, printerName.c_str(), nullptr, &size);
    if (answer != kwapi::kNeedListBuffer)
        return answer;
    // A size beyond any real list is refused, not allocated.
    if (size < 0 || size > kMaxChannelListSize)
        return 0;
    // One byte more than asked for, as the library may write a terminator.
    std::vector<std::uint8_t> list(static_cast<std::size_t>(size) + 1, 0);
    const int entries =
        kwapi_->GetAvailableChannel(kwapi::kLocalPrinter, printerName.c_str(), list.data(), &size);
    if (entries <= 0)
        return entries;
    // Never past the list the library was given.
    const std::size_t inList =
        std::min<std::size_t>(entries, list.size() / kwapi::kChannelEntrySize);
    // The preference comes from this order, not from the order of the list. The one-way kind is
    // not looked for, so a list with only that kind usable gives 0.
    for (std::int32_t kind : {kwapi::kChannelSnmp, kwapi::kChannelRawWithReply}) {
        if (HasUsable(list, inList, kind))
            return kind;
    }
    return 0;
}

bool CKwapiCommand::SettleKind(const std::string& printerName)
{
    // A kind given to the constructor or found earlier is kept without asking, whatever
    // printerName is now. An answer that is not a kind makes this call fail, and the next exchange
    // asks again.
    if (!IsChannelKind(kind_))
        kind_ = SelectChannelKind(printerName);
    return IsChannelKind(kind_);
}

int CKwapiCommand::ReadStatus(const std::string& printerName, StatusBlockStore& reply)
{
    if (kwapi_ == nullptr || !SettleKind(printerName))
        return kNoChannel;
    const int channel = kwapi_->OpenChannel(kwapi::kLocalPrinter, printerName.c_str(), kind_);
    if (channel <= 0)
        return kNoChannel;
    std::uint8_t buffer[kwapi::kTransferSize] = {};
    std::int32_t size = kwapi::kTransferSize;
    int result = kwapi_->GetStatus(channel, buffer, &size);
    if (result > 0) {
        const std::size_t received = ReceivedStatusBytes(size);
        const std::size_t block = AfterFirstLineEnd(buffer, received);
        // The store takes the block as far as it was received.
        if (block != 0 && !reply.Store(buffer + block, received - block))
            result = kNoStatusBlock;
    }
    kwapi_->CloseChannel(channel);
    return result;
}

int CKwapiCommand::Execute(const std::string& printerName, const std::uint8_t* data,
                           std::size_t length, ReplyBuffer& reply, bool direct, bool expectEcho)
{
    replySize_ = 0;
    if (kwapi_ == nullptr || !SettleKind(printerName))
        return kNoChannel;
    const std::int32_t openKind =
        direct && kind_ == kwapi::kChannelRawWithReply ? kwapi::kChannelRawOneWay : kind_;
    const int channel = kwapi_->OpenChannel(kwapi::kLocalPrinter, printerName.c_str(), openKind);
    if (channel <= 0)
        return kNoChannel;
    int result;
    if (kind_ == kwapi::kChannelSnmp) {
        result =
            direct ? SendSnmpCommand(channel, data, length) : SendSnmpPacket(channel, data, length);
        platform::SleepMs(kExchangePauseMs);
        if (result > 0) {
            result = expectEcho ? ReceiveEchoedReply(channel, reply, data, length)
                                : ReceiveMarkedReply(channel, reply);
            platform::SleepMs(kExchangePauseMs);
        }
    } else {
        result = SendBytes(channel, data, length);
        platform::SleepMs(kExchangePauseMs);
        if (result > 0 && kind_ == kwapi::kChannelRawWithReply) {
            result = ReceiveReply(channel, reply);
            platform::SleepMs(kExchangePauseMs);
        }
    }
    kwapi_->CloseChannel(channel);
    return result;
}

int CKwapiCommand::SendBytes(std::int32_t channel, const std::uint8_t* data, std::size_t length)
{
    // The library takes a signed 32-bit length; a longer request is refused, as the cast would
    // change its value.
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return kNoMemory;
    return kwapi_->Send(channel, data, static_cast<std::int32_t>(length));
}

template <typename Build> int CKwapiCommand::SendRequest(std::int32_t channel, Build build)
{
    // Building a request allocates. Turning bad_alloc into a code here lets Execute carry on and
    // close the channel it has open.
    try {
        const Bytes request = build();
        return SendBytes(channel, request.data(), request.size());
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

int CKwapiCommand::SendSnmpCommand(std::int32_t channel, const std::uint8_t* data,
                                   std::size_t length)
{
    // The lambda puts off the building until SendRequest is inside its try block.
    return SendRequest(channel, [&] { return BuildSnmpCommand(settings_, data, length); });
}

int CKwapiCommand::SendSnmpPacket(std::int32_t channel, const std::uint8_t* data,
                                  std::size_t length)
{
    return SendRequest(channel, [&] { return BuildSnmpPacket(settings_, data, length); });
}

} // namespace Sotal
