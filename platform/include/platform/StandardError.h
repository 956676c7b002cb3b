// Whole writes to the process's standard error, for the diagnostic log.
#pragma once

#include <cstddef>

namespace platform {

// The bytes in one piece through the C runtime's standard error (its line-end
// translation included), so that a line costs one system write however the
// stream is attached: the Windows runtime otherwise sends text to an
// unbuffered console or null device byte by byte. Holds the stream's lock,
// so lines written at the same time never mix.
void WriteStandardError(const char* bytes, std::size_t size);

} // namespace platform
