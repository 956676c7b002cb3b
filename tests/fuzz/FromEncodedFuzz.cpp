// Decoding arbitrary line fields: never reads past the input, and whatever
// decodes encodes back to a well-formed field that decodes to the same text.
#include "corvid/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

bool IsLowerHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Only unreserved characters and "%" with two lower-case hexadecimal digits.
bool IsWellFormedField(const std::string& field)
{
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            continue;
        }
        if (c != '%' || field.size() - i < 3 || !IsLowerHexDigit(field[i + 1]) ||
            !IsLowerHexDigit(field[i + 2])) {
            return false;
        }
        i += 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A heap copy of exactly the input, so any read past it is caught.
    std::string field(reinterpret_cast<const char*>(data), size);
    corvid::String decoded;
    try {
        decoded = corvid::String::FromEncoded(field);
    } catch (const std::range_error&) {
        return 0; // not UTF-8 once decoded
    }
    // Encoding stops at the first NUL, so compare the text before it.
    std::wstring text = decoded.Wide().substr(0, decoded.Wide().find(L'\0'));
    const std::string encoded = decoded.ToEncoded();
    if (!IsWellFormedField(encoded) || corvid::String::FromEncoded(encoded).Wide() != text) {
        std::abort();
    }
    return 0;
}
