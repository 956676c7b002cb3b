// The standard string-to-int rule, with messages that are the same on every
// runtime (the log shows them).
#pragma once

#include <string>

namespace corvid {

// Leading white space skipped, an optional sign, digits up to the first
// non-digit. Raises std::invalid_argument "invalid stoi argument" when there
// are no digits and std::out_of_range "stoi argument out of range" beyond
// 32 bits.
int ToInt(const std::wstring& text);

} // namespace corvid
