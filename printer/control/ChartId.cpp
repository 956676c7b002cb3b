#include "control/ChartId.h"

#include "channel/SnmpFraming.h"
#include "corvid/LittleEndian.h"
#include "corvid/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

namespace Sotal {
namespace {

constexpr std::size_t kNameSize = 2;
// The reply's fixed start, its length, its slot byte, then the CID.
constexpr std::size_t kReplyHeadSize = 12;
constexpr std::size_t kLengthOffset = 12;
constexpr std::size_t kSlotOffset = 14;
constexpr std::size_t kCidOffset = 15;

std::string ReplyHead(const std::string& name)
{
    return std::string(kwapi::kReplyMarker, kwapi::kReplyMarkerSize) + name + ":";
}

// The declared length when the reply's head, length and slot echo came and
// are the ones asked for.
std::optional<std::size_t> DeclaredLength(const ReplyBuffer& reply, std::size_t received,
                                          const std::string& name, int slot)
{
    if (received < kCidOffset)
        return std::nullopt;
    const std::string head = ReplyHead(name);
    if (head.size() != kReplyHeadSize || std::memcmp(reply.data(), head.data(), head.size()) != 0)
        return std::nullopt;
    if (reply[kSlotOffset] != CidReadSlot(slot))
        return std::nullopt;
    const std::span<const std::uint8_t> bytes(reply.data(), std::min(received, reply.size()));
    const std::optional<std::uint16_t> length = corvid::ReadLittleEndian16(bytes, kLengthOffset);
    if (!length)
        return std::nullopt;
    return std::size_t{*length};
}

// The CID bytes among the received bytes of a reply.
std::size_t CidBytesReceived(std::size_t received)
{
    const std::size_t inBuffer = std::min<std::size_t>(received, kwapi::kTransferSize);
    return inBuffer > kCidOffset ? inBuffer - kCidOffset : 0;
}

} // namespace

std::string CidCommandName(bool snmpChannel)
{
    return snmpChannel ? "hc" : "HC";
}

std::uint8_t CidReadSlot(int slot)
{
    return slot == 1 || slot == 2 ? static_cast<std::uint8_t>(slot) : 0;
}

std::uint8_t CidWriteSlot(int slot)
{
    return slot == 1 ? 1 : 0;
}

// The length byte wraps for a large CID: 506 bytes count as 508, sent as 252. The caller keeps cid
// within kMaxCidSize and gives a name of at least two bytes.
CidBytes CidWriteCommand(const std::string& name, int slot, const CidBytes& cid)
{
    CidBytes command(name.begin(), name.begin() + kNameSize);
    // The printer counts this command's length in one byte.
    command.push_back(static_cast<std::uint8_t>((cid.size() + 2) % 256));
    command.push_back(0);
    command.push_back(0);
    command.push_back(CidWriteSlot(slot));
    command.insert(command.end(), cid.begin(), cid.end());
    return command;
}

CidBytes CidReadCommand(const std::string& name, int slot)
{
    return {static_cast<std::uint8_t>(name[0]),
            static_cast<std::uint8_t>(name[1]),
            0x02,
            0x00,
            0x01,
            CidReadSlot(slot)};
}

std::optional<CidBytes> CidOfReply(const ReplyBuffer& reply, std::size_t received,
                                   const std::string& name, int slot)
{
    const auto length = DeclaredLength(reply, received, name, slot);
    if (!length || *length < 1 || *length > kMaxCidReplySize ||
        CidBytesReceived(received) < *length)
        return std::nullopt;
    const auto* cid = reply.data() + kCidOffset;
    return CidBytes(cid, cid + *length);
}

CidReadBack CompareReadBack(const ReplyBuffer& reply, std::size_t received, const std::string& name,
                            int slot, const CidBytes& expected)
{
    const auto length = DeclaredLength(reply, received, name, slot);
    if (!length || *length != expected.size())
        return CidReadBack::Differs;
    const std::size_t came = std::min(CidBytesReceived(received), expected.size());
    if (!std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(came),
                    reply.begin() + kCidOffset))
        return CidReadBack::Differs;
    return came == expected.size() ? CidReadBack::Holds : CidReadBack::CutShort;
}

std::size_t LargestCidReadWhole(bool snmpChannel, const ChannelSettings& settings)
{
    const std::size_t room = kwapi::kTransferSize - kCidOffset;
    if (!snmpChannel)
        return room;
    // The read command's bytes are all below 0x80: each is echoed as one.
    constexpr std::size_t kReadEcho = 6;
    std::size_t largest = room;
    while (largest > 0 &&
           SmallestSnmpReply(settings, kReadEcho, kCidOffset + largest) > kwapi::kTransferSize)
        --largest;
    return largest;
}

std::string CidDateText(const tesk1::CidHeader& header)
{
    return corvid::FormatString("%04ld/%02ld/%02ld %02ld:%02ld:%02ld GMT", long(header.year),
                                long(header.month), long(header.day), long(header.hour),
                                long(header.minute), long(header.second));
}

} // namespace Sotal
