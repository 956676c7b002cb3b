/*
 * Sorts a path by what stat reports; links are followed, so a dangling one gives None.
 */
#include "platform/FileKind.h"

#include <sys/stat.h>

namespace platform {

FileKind KindOfFile(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return FileKind::None;
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

} // namespace platform
