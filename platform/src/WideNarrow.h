// Internal to the POSIX side: the byte form of a wide path.
#pragma once

#include <string>

namespace platform::detail {

// UTF-8 of a wide text, one code point per wide unit.
std::string WideToUtf8Path(const std::wstring& text);

} // namespace platform::detail
