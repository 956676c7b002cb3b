#include "FirmwareVersion.h"

#include "RequestToken.h"
#include "corvid/Text.h"

#include <algorithm>

namespace pressbridge {
namespace {

constexpr std::size_t kMinimumLength = 6;
constexpr std::size_t kMaxVersionLength = 15;

// The year letter counts from 2010 ("A"), "Z" standing for 2000.
int YearOf(signed char letter)
{
    if (letter == 'Z') {
        return 2000;
    }
    return letter < 'Z' ? letter + 1945 : letter + 1944;
}

} // namespace

FirmwareVersion ReadFirmwareVersion(int query, const std::string& text)
{
    if (query != 0 || text.size() < kMinimumLength) {
        return {query != 0 ? query : 1, std::string(), std::string()};
    }
    // A longer version text is cut to the field's length.
    std::string version = text.substr(0, text.find('\0')).substr(0, kMaxVersionLength);
    const int day = ReadInteger(text.substr(2, 2));
    const int month = std::max(corvid::HexDigitValue(text[5]), 0);
    const int year = YearOf(static_cast<signed char>(text[4]));
    return {0, std::move(version), corvid::FormatString("%04d%02d%02d", year, month, day)};
}

} // namespace pressbridge
