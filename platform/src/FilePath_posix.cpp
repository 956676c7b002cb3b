#include "platform/FilePath.h"

#include "WideNarrow.h"
#include "platform/Utf8Encoding.h"

#include <cstdint>

namespace platform {
namespace detail {

std::string WideToUtf8Path(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t unit : text) {
        AppendUtf8(out, static_cast<std::uint32_t>(unit));
    }
    return out;
}

} // namespace detail

std::filesystem::path NativePath(const std::wstring& path)
{
    return std::filesystem::path(detail::WideToUtf8Path(path));
}

} // namespace platform
