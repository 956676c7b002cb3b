/*
 * Reads a block from standard input, starting the read again when a signal interrupts it; 0 means
 * end of input.
 */
#include "platform/StandardInput.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

long ReadStandardInput(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, size);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno != EINTR)
            return -1;
    }
}

} // namespace platform
