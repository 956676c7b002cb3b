// Texts crossing into and out of the system's code page: printer, driver,
// port, file and document names as the spooler and the driver take them.
#pragma once

#include <cstddef>
#include <string>

namespace Sotal {

// Longest text, in UTF-16 units with its terminating 0, that converts.
constexpr std::size_t kMaxSystemTextUnits = 260;

// UTF-8 up to its first 0 byte into the system code page; a character
// without a mapping becomes the default character. Invalid UTF-8 or a text of
// more than kMaxSystemTextUnits units (terminator included) gives "".
std::string Utf8ToSystem(const std::string& utf8);

// System code page text up to its first 0 byte into UTF-8; "" when it does
// not convert.
std::string SystemToUtf8(const std::string& system);

// Utf8ToSystem, cut after the last whole character that fits in maxBytes.
std::string Utf8ToSystemCut(const std::string& utf8, std::size_t maxBytes);

} // namespace Sotal
