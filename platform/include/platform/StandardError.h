// Whole writes to the process's standard error, for the diagnostic log.
#pragma once

#include <cstddef>

namespace platform {

// The bytes in one piece, with the C runtime's line ends (CR LF on Windows),
// so that a line costs one system write however the stream is attached: the
// Windows runtime otherwise sends text to an unbuffered console or null
// device byte by byte, and asks the system on every write whether the
// handle is a console. Holds the stream's lock and flushes the stream first,
// so lines written at the same time never mix and earlier stream output
// stays ahead.
void WriteStandardError(const char* bytes, std::size_t size);

} // namespace platform
