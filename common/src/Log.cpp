#include "corvid/Log.h"

#include "corvid/DateTime.h"
#include "corvid/Text.h"
#include "platform/Process.h"
#include "platform/StandardError.h"

namespace corvid {

void LogLine(const char* label, int line, const std::string& message)
{
    // Formatted first and written in one piece: one system write per line,
    // and lines from different threads never mix.
    std::string text = FormatString("%d\t%s\t%s:%d\t", static_cast<int>(platform::ProcessId()),
                                    DateTime::Now().Text().c_str(), label, line);
    // The message ends at its first NUL, as a C string does.
    text += message.c_str();
    text += '\n';
    platform::WriteStandardError(text.data(), text.size());
}

} // namespace corvid
