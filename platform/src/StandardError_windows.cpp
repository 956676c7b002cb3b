#include "platform/StandardError.h"

#include <cstdio>
#include <io.h>

namespace platform {

void WriteStandardError(const char* bytes, std::size_t size)
{
    constexpr std::size_t kMaxChunk = 0x10000;
    _lock_file(stderr);
    // Whatever went through the stream before stays ahead of these bytes.
    std::fflush(stderr);
    const int descriptor = _fileno(stderr);
    // A process started without a standard error has no descriptor for it.
    if (descriptor < 0)
        size = 0;
    // The runtime writes each chunk whole; in text mode it counts the line
    // ends it adds differently from one runtime to the next, so its count
    // only tells success from failure.
    while (size > 0) {
        const std::size_t chunk = size < kMaxChunk ? size : kMaxChunk;
        if (_write(descriptor, bytes, static_cast<unsigned int>(chunk)) < 0)
            break;
        bytes += chunk;
        size -= chunk;
    }
    _unlock_file(stderr);
}

} // namespace platform
