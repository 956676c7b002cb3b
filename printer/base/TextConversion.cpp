/*
 * Converts names between UTF-8 and the system code page by way of wide strings. Both outbound
 * functions go through WideWithinLimit, which cuts at the first 0 byte and refuses invalid or
 * overlong text, so a refused text and an empty one both come back as "". The inbound direction
 * makes the same cut but applies no length limit.
 */
#include "base/TextConversion.h"

#include "corvid/Utf8.h"
#include "platform/CodePage.h"

#include <optional>
#include <stdexcept>

namespace Sotal {
namespace {

std::string UpToNul(const std::string& text)
{
    return text.substr(0, text.find('\0'));
}

std::size_t Utf16Units(const std::wstring& text)
{
    // Where wchar_t is wider than 16 bits, a character above 0xFFFF is one element but two UTF-16
    // units: U+1F600 counts as 2.
    std::size_t units = text.size();
    if constexpr (sizeof(wchar_t) > 2) {
        for (wchar_t c : text) {
            units += (static_cast<std::uint32_t>(c) >> 16) != 0 ? 1 : 0;
        }
    }
    return units;
}

// The wide form of a UTF-8 text within the unit limit.
std::optional<std::wstring> WideWithinLimit(const std::string& utf8)
{
    std::wstring wide;
    try {
        wide = corvid::Utf8ToWide(UpToNul(utf8));
    } catch (const std::range_error&) {
        return std::nullopt;
    }
    // The 1 is the terminator: 259 units pass, 260 are refused.
    if (Utf16Units(wide) + 1 > kMaxSystemTextUnits) {
        return std::nullopt;
    }
    return wide;
}

bool IsHighSurrogate(wchar_t c)
{
    return sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

std::string Utf8ToSystem(const std::string& utf8)
{
    auto wide = WideWithinLimit(utf8);
    if (!wide) {
        return std::string();
    }
    return platform::WideToNarrowWithDefault(*wide, platform::CodePage::SystemAnsi);
}

std::string SystemToUtf8(const std::string& system)
{
    auto wide = platform::NarrowToWide(UpToNul(system), platform::CodePage::SystemAnsi);
    return wide ? corvid::WideToUtf8(*wide) : std::string();
}

// Character by character, so that a double-byte character is never split.
std::string Utf8ToSystemCut(const std::string& utf8, std::size_t maxBytes)
{
    auto wide = WideWithinLimit(utf8);
    if (!wide) {
        return std::string();
    }
    std::string out;
    for (std::size_t i = 0; i < wide->size();) {
        const std::size_t length = IsHighSurrogate((*wide)[i]) && i + 1 < wide->size() ? 2 : 1;
        std::string piece = platform::WideToNarrowWithDefault(wide->substr(i, length),
                                                              platform::CodePage::SystemAnsi);
        // With maxBytes 3, two double-byte characters give 2 bytes, as the second would make 4.
        // The loop ends there instead of trying later, shorter characters, so no character is
        // skipped in the middle.
        if (out.size() + piece.size() > maxBytes) {
            break;
        }
        out += piece;
        i += length;
    }
    return out;
}

} // namespace Sotal
