#include "corvid/Log.h"

#include "corvid/DateTime.h"
#include "platform/Process.h"

#include <cstdio>

namespace corvid {

void LogLine(const char* label, int line, const std::string& message)
{
    // One formatted-output call per line: the runtime locks the stream for
    // the call, so lines from different threads never mix.
    std::fprintf(stderr, "%d\t%s\t%s:%d\t%s\n", static_cast<int>(platform::ProcessId()),
                 DateTime::Now().Text().c_str(), label, line, message.c_str());
    std::fflush(stderr);
}

} // namespace corvid
