// printf-style formatting of wide text by the C library.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace platform {

// The whole formatted text, or nothing when the C library fails on the
// format or an argument (a narrow character or text that does not convert, a
// conversion it does not know). Never grows a buffer on a failure that is not
// about room.
std::optional<std::wstring> FormatWide(const wchar_t* format, va_list args);

} // namespace platform
