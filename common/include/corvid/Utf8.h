// UTF-8 conversions of wide text, one wide unit per character.
#pragma once

#include <string>

namespace corvid {

std::string WideToUtf8(const std::wstring& text);
// Raises std::range_error "bad conversion" on invalid UTF-8.
std::wstring Utf8ToWide(const std::string& bytes);

} // namespace corvid
