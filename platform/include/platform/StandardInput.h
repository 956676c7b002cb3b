// Raw reads from the process's standard input, below the C runtime's stream
// buffers and locks: a thread blocked here holds no runtime lock, so the
// process can still end while it waits.
#pragma once

#include <cstddef>

namespace platform {

// Up to size bytes into buffer; 0 at the end of the input, -1 on an error
// or once the reads were interrupted.
long ReadStandardInput(char* buffer, std::size_t size);

// The calling thread is the one that reads standard input from now on, so
// that another thread may interrupt its reads.
void MarkStandardInputReader();
// From another thread: every read of the marked thread, the one under way
// included, answers -1 from now on. Where the system can cut a blocked read
// short it is asked to, but a read just being entered can miss it: ask
// again while the reader has not come out. False when no reader is marked.
// (Wine cannot cut short a read of a pipe: there the reader stays blocked.)
bool InterruptStandardInputReads();

} // namespace platform
