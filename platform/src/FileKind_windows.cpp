#include "platform/FileKind.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

// A name of the device namespace: the system turns a reserved name ("COM1",
// "NUL", "LPT1", in any folder) into "\\.\<name>", and a path given as
// "\\.\..." (a pipe, a volume) stays one.
bool NamesDevice(const std::string& path)
{
    std::vector<char> full(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return false;
        if (length < full.size())
            return std::string(full.data(), length).rfind("\\\\.\\", 0) == 0;
        full.resize(length + 1);
    }
}

} // namespace

FileKind KindOfFile(const std::string& path)
{
    if (NamesDevice(path))
        return FileKind::Other;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::None;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Other : FileKind::Regular;
}

} // namespace platform
