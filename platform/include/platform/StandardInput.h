// Raw reads from the process's standard input, below the C runtime's stream
// buffers and locks: a thread blocked here holds no runtime lock, so the
// process can still end while it waits.
#pragma once

#include <cstddef>

namespace platform {

// Up to size bytes into buffer; 0 at the end of the input, -1 on an error.
long ReadStandardInput(char* buffer, std::size_t size);

} // namespace platform
