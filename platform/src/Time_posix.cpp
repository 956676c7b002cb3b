#include "platform/Time.h"

#include <ctime>

namespace platform {

LocalTime NowLocal()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

std::int64_t SecondsSinceEpoch()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace platform
