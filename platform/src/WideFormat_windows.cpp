#include "platform/WideFormat.h"

#include <cwchar>
#include <vector>

namespace platform {

// The runtime answers the length the whole text needs when the buffer is too
// small, and -1 only for a failure that no buffer mends.
std::optional<std::wstring> FormatWide(const wchar_t* format, va_list args)
{
    std::vector<wchar_t> buffer(256);
    for (int pass = 0; pass < 2; ++pass) {
        va_list copy;
        va_copy(copy, args);
        const int written = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (written < 0) {
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(written);
        if (length < buffer.size()) {
            return std::wstring(buffer.data(), length);
        }
        buffer.resize(length + 1);
    }
    return std::nullopt;
}

} // namespace platform
