/*
 * Turns a wide path into UTF-8 bytes, whatever the locale's codeset.
 */
#include "platform/FilePath.h"

#include "platform/Utf8Encoding.h"

namespace platform {

std::filesystem::path NativePath(const std::wstring& path)
{
    return std::filesystem::path(WideToUtf8(path));
}

} // namespace platform
