// The answer writer: one process-wide lock keeps each answer line and its
// log line together, whichever thread writes.
#pragma once

#include <string>

namespace corvid {

class Console {
public:
    // Writes the line and a newline to standard output, flushes, and logs it.
    static void WriteLine(const std::string& line);
};

} // namespace corvid
