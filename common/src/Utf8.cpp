#include "corvid/Utf8.h"

#include "platform/Utf8Encoding.h"

#include <cstdint>
#include <stdexcept>

namespace corvid {
namespace {

using platform::AppendUtf8;

[[noreturn]] void BadConversion()
{
    throw std::range_error("bad conversion");
}

// Length of the sequence a lead byte opens, 0 for a byte that cannot lead.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

void AppendWide(std::wstring& out, std::uint32_t code)
{
    if constexpr (sizeof(wchar_t) == 2) {
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 | (code >> 10));
            out += static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(code);
}

} // namespace

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t unit : text) {
        // Each unit on its own: the programs exchange nothing above U+FFFF.
        AppendUtf8(out, static_cast<std::uint32_t>(unit));
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& bytes)
{
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = SequenceLength(lead);
        if (length == 0 || bytes.size() - i < length) {
            BadConversion();
        }
        std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                BadConversion();
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past Unicode are not
        // UTF-8.
        if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            BadConversion();
        }
        AppendWide(out, code);
        i += length;
    }
    return out;
}

} // namespace corvid
