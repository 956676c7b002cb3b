/*
 * Reads the system's wall clock as local calendar parts or as whole seconds, so results can jump
 * when the clock is set.
 */
#include "platform/Time.h"

#include <ctime>

namespace platform {

LocalTime NowLocal()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

LocalTime NowLocal(int& milliseconds)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    localtime_r(&now.tv_sec, &parts);
    // Cut down, not rounded: 999999999 ns gives 999.
    milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::int64_t SecondsSinceEpoch()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace platform
