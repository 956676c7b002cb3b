// Narrow formatting and field splitting.
#pragma once

#include <string>
#include <vector>

namespace corvid {

#if defined(__GNUC__)
#define CORVID_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define CORVID_PRINTF(fmt, args)
#endif

// printf-style formatting without a length limit.
std::string FormatString(const char* format, ...) CORVID_PRINTF(1, 2);

// Pieces between delimiters; empty pieces count, an empty text gives one.
std::vector<std::string> Split(const std::string& text, char delimiter);

// The value of a hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"), -1 for any
// other character.
int HexDigitValue(char c);

} // namespace corvid
