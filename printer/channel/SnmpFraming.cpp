#include "channel/SnmpFraming.h"

namespace Sotal {
namespace {

constexpr std::uint8_t kTagInteger = 0x02;
constexpr std::uint8_t kTagOctetString = 0x04;
constexpr std::uint8_t kTagNull = 0x05;
constexpr std::uint8_t kTagObjectIdentifier = 0x06;
constexpr std::uint8_t kTagSequence = 0x30;
constexpr std::uint8_t kTagGetRequest = 0xA0;

// 1.3.6.1.4.1 ("private enterprises"), before E.
const Bytes kEnterprisesPrefix = {0x2B, 0x06, 0x01, 0x04, 0x01};
// After E: the maker's command object (.1.2.2.44.1.1.2.1) and packet object
// (.1.2.2.40.1.1.2).
const Bytes kCommandObject = {0x01, 0x02, 0x02, 0x2C, 0x01, 0x01, 0x02, 0x01};
const Bytes kPacketObject = {0x01, 0x02, 0x02, 0x28, 0x01, 0x01, 0x02};
constexpr std::uint8_t kPacketMarker = 0x08;

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

Bytes Tagged(std::uint8_t tag, const Bytes& content)
{
    Bytes out{tag};
    AppendBerLength(out, content.size());
    Append(out, content);
    return out;
}

Bytes SmallInteger(std::uint8_t value)
{
    // The value 1 becomes 02 01 01. BER integers are signed, so one content byte serves only
    // values below 0x80; the callers pass 0 and 1.
    return Tagged(kTagInteger, Bytes{value});
}

// A sub-identifier in base 128, most significant group first.
void AppendBase128(Bytes& out, std::uint32_t value)
{
    // Five groups of 7 bits are enough for 32 bits. They are collected lowest first and written in
    // reverse, with the high bit set on all but the last. 32473 splits into 0x59, 0x7D and 0x01
    // and comes out as 81 FD 59; 0 still gives one byte.
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

Bytes GetRequest(const ChannelSettings& settings, const Bytes& objectIdentifier)
{
    Bytes binding = Tagged(kTagObjectIdentifier, objectIdentifier);
    Append(binding, Bytes{kTagNull, 0x00});
    // After the request id come the error status and error index, both 0 in a request.
    Bytes pdu = SmallInteger(kSnmpRequestId);
    Append(pdu, SmallInteger(0));
    Append(pdu, SmallInteger(0));
    Append(pdu, Tagged(kTagSequence, Tagged(kTagSequence, binding)));

    Bytes message = SmallInteger(0);
    Append(message,
           Tagged(kTagOctetString, Bytes(settings.community.begin(), settings.community.end())));
    Append(message, Tagged(kTagGetRequest, pdu));
    return Tagged(kTagSequence, message);
}

Bytes MakerObject(const ChannelSettings& settings, const Bytes& object)
{
    // The prefix's first byte, 0x2B, packs the leading 1 and 3 as 40 * 1 + 3; the later numbers
    // are encoded one by one.
    Bytes oid = kEnterprisesPrefix;
    AppendBase128(oid, settings.enterprise);
    Append(oid, object);
    return oid;
}

// An element's size: its tag, its length's bytes, its content.
std::size_t ElementSize(std::size_t contentSize)
{
    Bytes length;
    AppendBerLength(length, contentSize);
    return 1 + length.size() + contentSize;
}

} // namespace

void AppendBerLength(Bytes& out, std::size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    // Long form: 0x80 + the count of length bytes, then the length's bytes,
    // most significant first (0x81 LL below 256, 0x82 HH LL beyond).
    std::uint8_t bytes[sizeof(std::size_t)];
    // For 300, which is 0x012C, the loop stores 2C then 01, and the output is 82 01 2C.
    std::uint8_t count = 0;
    for (std::size_t rest = length; rest != 0; rest >>= 8)
        bytes[count++] = static_cast<std::uint8_t>(rest);
    out.push_back(static_cast<std::uint8_t>(0x80 | count));
    while (count > 0)
        out.push_back(bytes[--count]);
}

Bytes EncodeSubIdentifiers(const std::uint8_t* data, std::size_t count)
{
    Bytes out;
    // A byte takes at most two base 128 groups, so the vector never has to grow again.
    out.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i)
        AppendBase128(out, data[i]);
    return out;
}

Bytes BuildSnmpCommand(const ChannelSettings& settings, const std::uint8_t* data, std::size_t count)
{
    Bytes oid = MakerObject(settings, kCommandObject);
    Append(oid, EncodeSubIdentifiers(data, count));
    return GetRequest(settings, oid);
}

Bytes BuildSnmpPacket(const ChannelSettings& settings, const std::uint8_t* data, std::size_t count)
{
    // The first byte counts what follows it: the marker, two length bytes and the data. For 300
    // data bytes the header is 47, 8, 1, 44, as 303 mod 256 is 47 and 300 is 1 * 256 + 44.
    Bytes packet = {static_cast<std::uint8_t>((count + 3) % 256), kPacketMarker,
                    static_cast<std::uint8_t>(count / 256), static_cast<std::uint8_t>(count % 256)};
    packet.insert(packet.end(), data, data + count);
    Bytes oid = MakerObject(settings, kPacketObject);
    // The header is encoded like the data, so a header byte of 0x80 or more also takes two bytes.
    Append(oid, EncodeSubIdentifiers(packet.data(), packet.size()));
    return GetRequest(settings, oid);
}

} // namespace Sotal

namespace Sotal {

std::size_t SmallestSnmpReply(const ChannelSettings& settings, std::size_t echoSize,
                              std::size_t valueSize)
{
    const std::size_t identifier = MakerObject(settings, kCommandObject).size() + echoSize;
    const std::size_t binding = ElementSize(identifier) + ElementSize(valueSize);
    const std::size_t integer = ElementSize(1);
    // Request id, error status and error index, then the binding list.
    const std::size_t pdu = 3 * integer + ElementSize(ElementSize(binding));
    const std::size_t message = integer + ElementSize(settings.community.size()) + ElementSize(pdu);
    return ElementSize(message);
}

} // namespace Sotal
