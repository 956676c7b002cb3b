#include "platform/StandardError.h"

#include <cstdio>

namespace platform {

void WriteStandardError(const char* bytes, std::size_t size)
{
    // The C library writes an unbuffered stream's block in one system call,
    // under the stream's lock.
    std::fwrite(bytes, 1, size, stderr);
    std::fflush(stderr);
}

} // namespace platform
