/*
 * Passes conversions to the platform's UTF-8 codec and turns a failed decode into an exception, so
 * no partial text is returned.
 */
#include "corvid/Utf8.h"

#include "platform/Utf8Encoding.h"

#include <stdexcept>

namespace corvid {

std::string WideToUtf8(const std::wstring& text)
{
    return platform::WideToUtf8(text);
}

std::wstring Utf8ToWide(const std::string& bytes)
{
    std::wstring out;
    if (!platform::DecodeUtf8(bytes, out))
        throw std::range_error("bad conversion");
    return out;
}

} // namespace corvid
