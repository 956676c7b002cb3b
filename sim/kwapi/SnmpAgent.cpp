#include "SnmpAgent.h"

#include <cstddef>

namespace kwapisim {
namespace {

// A bounded reader of BER elements.
class BerReader {
public:
    // Holds a view, not a copy: the bytes must outlive this reader and the readers Element
    // returns. at_ never passes size_.
    BerReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The next element of tag; its content as a reader.
    std::optional<BerReader> Element(std::uint8_t tag)
    {
        // Two bytes, tag and first length byte, are the least an element can have. On a refusal
        // at_ has not moved.
        if (at_ + 2 > size_ || data_[at_] != tag)
            return std::nullopt;
        std::size_t position = at_ + 1;
        std::size_t length = data_[position++];
        // With the high bit set, the low 7 bits count the length bytes that follow: 82 01 2C means
        // 300. A count of 0 is BER's indefinite form, which is not accepted.
        if (length & 0x80) {
            const std::size_t count = length & 0x7F;
            if (count == 0 || count > 4 || position + count > size_)
                return std::nullopt;
            length = 0;
            for (std::size_t i = 0; i < count; ++i)
                length = (length << 8) | data_[position++];
        }
        // Compared by subtraction, since position is at most size_ here, while position + length
        // could wrap around for a huge length.
        if (length > size_ - position)
            return std::nullopt;
        at_ = position + length;
        return BerReader(data_ + position, length);
    }

    std::optional<std::int64_t> Integer()
    {
        auto content = Element(0x02);
        if (!content || content->size_ == 0 || content->size_ > 8)
            return std::nullopt;
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): the first byte's sign extends.
        std::int64_t value = static_cast<std::int8_t>(content->data_[0]);
        for (std::size_t i = 1; i < content->size_; ++i)
            value = value * 256 + content->data_[i];
        return value;
    }

    Bytes Rest() const { return Bytes(data_ + at_, data_ + size_); }
    bool AtEnd() const { return at_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::optional<std::vector<std::uint32_t>> DecodeOid(const Bytes& content)
{
    if (content.empty())
        return std::nullopt;
    std::vector<std::uint32_t> oid;
    std::uint64_t value = 0;
    bool first = true;
    for (std::size_t i = 0; i < content.size(); ++i) {
        value = (value << 7) | (content[i] & 0x7F);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        if (content[i] & 0x80)
            continue;
        if (first) {
            const std::uint32_t x = value < 80 ? static_cast<std::uint32_t>(value / 40) : 2;
            oid.push_back(x);
            oid.push_back(static_cast<std::uint32_t>(value - 40 * std::uint64_t{x}));
            first = false;
        } else {
            oid.push_back(static_cast<std::uint32_t>(value));
        }
        value = 0;
    }
    if (content.back() & 0x80)
        return std::nullopt;
    return oid;
}

void AppendLength(Bytes& out, std::size_t length, bool longForm)
{
    // longForm forces the 0x81 form even where one byte would do: length 5 becomes 81 05 instead
    // of 05.
    if (length < 0x80 && !longForm) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else if (length < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(length));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
    }
}

Bytes Tagged(std::uint8_t tag, const Bytes& content, bool longForm = false)
{
    Bytes out{tag};
    AppendLength(out, content.size(), longForm);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes Integer(std::int64_t value)
{
    Bytes content;
    do {
        content.insert(content.begin(), static_cast<std::uint8_t>(value & 0xFF));
        // The shift keeps the sign, so a negative value ends at -1 and a positive one at 0. As the
        // body runs before the test, 0 still gets its one byte.
        value >>= 8;
    } while (value != 0 && value != -1);
    // The top bit of the first byte is the sign, so a byte is put in front where it would read
    // wrongly: 128 becomes 00 80 and -129 becomes FF 7F, while -128 stays 80.
    if (value == 0 && (content.front() & 0x80))
        content.insert(content.begin(), 0x00);
    if (value == -1 && !(content.front() & 0x80))
        content.insert(content.begin(), 0xFF);
    return Tagged(0x02, content);
}

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

bool StartsWith(const std::vector<std::uint32_t>& oid, const std::vector<std::uint32_t>& prefix)
{
    // The size is tested first because std::equal reads as many elements of oid as prefix has.
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

// An empty range gives empty bytes, not nullopt, which is kept for a sub-identifier too large for
// a byte.
std::optional<Bytes> AsBytes(std::vector<std::uint32_t>::const_iterator from,
                             std::vector<std::uint32_t>::const_iterator to)
{
    Bytes bytes;
    for (auto i = from; i != to; ++i) {
        if (*i > 0xFF)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*i));
    }
    return bytes;
}

} // namespace

std::optional<SnmpRequest> DecodeGetRequest(const std::uint8_t* data, std::size_t size)
{
    BerReader whole(data, size);
    auto message = whole.Element(0x30);
    if (!message || !whole.AtEnd())
        return std::nullopt;
    SnmpRequest request;
    const auto version = message->Integer();
    auto community = message->Element(0x04);
    auto pdu = message->Element(0xA0);
    if (!version || !community || !pdu || !message->AtEnd())
        return std::nullopt;
    request.version = *version;
    const Bytes communityBytes = community->Rest();
    request.community.assign(communityBytes.begin(), communityBytes.end());
    // The two error fields are read only to step over them and to insist that they are there.
    const auto requestId = pdu->Integer();
    const auto errorStatus = pdu->Integer();
    const auto errorIndex = pdu->Integer();
    auto bindings = pdu->Element(0x30);
    if (!requestId || !errorStatus || !errorIndex || !bindings || !pdu->AtEnd())
        return std::nullopt;
    request.requestId = *requestId;
    auto binding = bindings->Element(0x30);
    if (!binding || !bindings->AtEnd())
        return std::nullopt;
    auto oid = binding->Element(0x06);
    auto null = binding->Element(0x05);
    // The value of a request must be a NULL with no content.
    if (!oid || !null || !null->AtEnd() || !binding->AtEnd())
        return std::nullopt;
    request.oidContent = oid->Rest();
    const auto subIdentifiers = DecodeOid(request.oidContent);
    if (!subIdentifiers)
        return std::nullopt;
    request.oid = *subIdentifiers;
    return request;
}

std::optional<Bytes> CommandOf(const SnmpRequest& request, std::uint32_t enterprise)
{
    const std::vector<std::uint32_t> command = {1, 3, 6,  1, 4, 1, enterprise, 1,
                                                2, 2, 44, 1, 1, 2, 1};
    const std::vector<std::uint32_t> packet = {1, 3, 6, 1, 4, 1, enterprise, 1, 2, 2, 40, 1, 1, 2};
    const auto& oid = request.oid;
    if (StartsWith(oid, command))
        return AsBytes(oid.begin() + static_cast<std::ptrdiff_t>(command.size()), oid.end());
    if (!StartsWith(oid, packet))
        return std::nullopt;
    const auto framed =
        AsBytes(oid.begin() + static_cast<std::ptrdiff_t>(packet.size()), oid.end());
    if (!framed || framed->size() < 4)
        return std::nullopt;
    const std::size_t n = framed->size() - 4;
    const Bytes& f = *framed;
    if (f[0] != (n + 3) % 256 || f[1] != 0x08 || f[2] != n / 256 || f[3] != n % 256)
        return std::nullopt;
    return Bytes(f.begin() + 4, f.end());
}

Bytes EncodeGetResponse(const SnmpRequest& request, const Bytes& oidContent, const Bytes& value)
{
    Bytes binding = Tagged(0x06, oidContent);
    Append(binding, Tagged(0x04, value, true));
    Bytes pdu = Integer(request.requestId);
    // Error status and error index, both 0: no error.
    Append(pdu, Integer(0));
    Append(pdu, Integer(0));
    Append(pdu, Tagged(0x30, Tagged(0x30, binding)));
    Bytes message = Integer(request.version);
    Append(message, Tagged(0x04, Bytes(request.community.begin(), request.community.end())));
    Append(message, Tagged(0xA2, pdu));
    return Tagged(0x30, message);
}

} // namespace kwapisim
