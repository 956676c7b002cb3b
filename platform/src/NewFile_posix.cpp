/*
 * Creates an empty file and leaves it closed, without ever touching an existing one.
 */
#include "platform/NewFile.h"

#include "platform/Utf8Encoding.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

NewFileResult CreateNewFile(const std::wstring& path)
{
    const std::string name = WideToUtf8(path);
    // O_EXCL joins check and creation in one step: of two racing callers, one gets Exists.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno == EEXIST ? NewFileResult::Exists : NewFileResult::Failed;
    }
    ::close(fd);
    return NewFileResult::Created;
}

} // namespace platform
