// Reading a reply: the library answers 0 while nothing has come yet, and a
// reply may arrive with other bytes around it. No wait lasts longer than
// kReplyTimeoutMs without the reply, and a library that answers 0 at once
// is asked again only after a short pause, not in a busy loop.
#include "channel/KwapiCommand.h"

#include "channel/SnmpFraming.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstring>

namespace Sotal {
namespace {

// The bytes of a result that lie in the buffer.
std::size_t InBuffer(int result)
{
    return std::min<std::size_t>(static_cast<std::size_t>(result), kwapi::kTransferSize);
}

// The first offset of needle inside the received bytes, or npos.
std::size_t Find(const std::uint8_t* bytes, std::size_t size, const std::uint8_t* needle,
                 std::size_t needleSize)
{
    if (needleSize == 0 || needleSize > size)
        return std::string::npos;
    const auto end = bytes + size;
    const auto hit = std::search(bytes, end, needle, needle + needleSize);
    return hit == end ? std::string::npos : static_cast<std::size_t>(hit - bytes);
}

// Copies count bytes from the received bytes into reply when
// 0 < count < size (the size the library left); the bytes copied.
std::size_t CopyWhenFits(ReplyBuffer& reply, const std::uint8_t* from, std::size_t count,
                         std::int32_t size)
{
    if (count == 0 || static_cast<std::int64_t>(count) >= size)
        return 0;
    const std::size_t copied = std::min(count, reply.size());
    std::memcpy(reply.data(), from, copied);
    return copied;
}

} // namespace

// Receives until accept(result) takes what came, the library fails, or the
// time is up. The size is set once: the library may change it between calls.
template <typename Accept>
int CKwapiCommand::ReceiveUntil(std::int32_t channel, std::uint8_t* buffer, std::int32_t& size,
                                Accept accept)
{
    size = kwapi::kTransferSize;
    const std::uint64_t start = platform::NowMs();
    for (;;) {
        const int result = kwapi_->Receive(channel, buffer, &size, kwapi::kReceiveWait);
        if (result < 0 || (result > 0 && accept(result)))
            return result;
        if (platform::NowMs() - start >= kReplyTimeoutMs)
            return kNoReply;
        if (result == 0)
            platform::SleepMs(kReceivePollMs);
    }
}

int CKwapiCommand::ReceiveReply(std::int32_t channel, ReplyBuffer& reply)
{
    std::int32_t size = 0;
    return ReceiveUntil(channel, reply.data(), size, [&](int result) {
        replySize_ = InBuffer(result);
        return true;
    });
}

int CKwapiCommand::ReceiveMarkedReply(std::int32_t channel, ReplyBuffer& reply)
{
    std::uint8_t buffer[kwapi::kTransferSize] = {};
    std::int32_t size = 0;
    const auto* marker = reinterpret_cast<const std::uint8_t*>(kwapi::kReplyMarker);
    return ReceiveUntil(channel, buffer, size, [&](int result) {
        const std::size_t received = InBuffer(result);
        const std::size_t hit = Find(buffer, received, marker, kwapi::kReplyMarkerSize);
        if (hit == std::string::npos)
            return false;
        replySize_ = CopyWhenFits(reply, buffer + hit, received - hit, size);
        return true;
    });
}

int CKwapiCommand::ReceiveEchoedReply(std::int32_t channel, ReplyBuffer& reply,
                                      const std::uint8_t* command, std::size_t length)
{
    // After the echoed command in the reply's object identifier: the value's
    // tag and its two length bytes, then the value.
    constexpr std::size_t kValueHeader = 3;
    const Bytes echo = EncodeSubIdentifiers(command, length);
    // A reply whose echo and first value byte cannot lie in one receive is
    // never found: no use waiting for it.
    if (SmallestSnmpReply(settings_, echo.size(), 1) + 1 > kwapi::kTransferSize)
        return kReplyTooLarge;
    std::uint8_t buffer[kwapi::kTransferSize] = {};
    std::int32_t size = 0;
    return ReceiveUntil(channel, buffer, size, [&](int result) {
        const std::size_t received = InBuffer(result);
        const std::size_t hit = Find(buffer, received, echo.data(), echo.size());
        if (hit == std::string::npos)
            return false;
        const std::size_t value = hit + echo.size() + kValueHeader;
        if (value >= received || static_cast<std::int64_t>(received - value) >= size)
            return false;
        std::memcpy(reply.data(), buffer + value, received - value);
        replySize_ = received - value;
        return true;
    });
}

} // namespace Sotal
