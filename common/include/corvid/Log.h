// The diagnostic log on standard error, one whole line per statement:
// "pid\tYYYY/MM/DD hh:mm:ss\tlabel:line\tmessage\n".
#pragma once

#include <string>

namespace corvid {

void LogLine(const char* label, int line, const std::string& message);

} // namespace corvid

// Logs under an explicit function label with this statement's source line.
#define CORVID_LOG(label, message) ::corvid::LogLine((label), __LINE__, (message))
