// Decoding arbitrary line fields: never reads past the input, and whatever
// decodes encodes back to a field that decodes to the same text.
#include "corvid/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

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
    if (corvid::String::FromEncoded(decoded.ToEncoded()).Wide() != text) {
        std::abort();
    }
    return 0;
}
