#include "platform/WideFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace platform {

// The C library's wide formatting into a buffer answers -1 both for a buffer
// too small and for an argument that does not convert, so no buffer size can
// tell the two apart. A memory stream grows by itself and answers -1 only for
// a real failure.
std::optional<std::wstring> FormatWide(const wchar_t* format, va_list args)
{
    wchar_t* text = nullptr;
    std::size_t length = 0;
    std::FILE* stream = open_wmemstream(&text, &length);
    if (stream == nullptr) {
        return std::nullopt;
    }
    const int written = std::vfwprintf(stream, format, args);
    const bool closed = std::fclose(stream) == 0;
    std::optional<std::wstring> result;
    if (written >= 0 && closed && text != nullptr) {
        result.emplace(text, length);
    }
    std::free(text);
    return result;
}

} // namespace platform
