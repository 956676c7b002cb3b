#include "platform/FilePath.h"

namespace platform {

// libstdc++ opens a wide filesystem path with _wfopen, which shares the file
// for reading and writing with other processes.
std::filesystem::path NativePath(const std::wstring& path)
{
    return std::filesystem::path(path);
}

} // namespace platform
