/*
 * Reads the Windows wall clock, whose local parts need no offsets because SYSTEMTIME holds the
 * full year and counts months from 1.
 */
#include "platform/Time.h"

#include <windows.h>

#include <ctime>

namespace platform {

LocalTime NowLocal()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

LocalTime NowLocal(int& milliseconds)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Same reading as the parts, so both describe one instant.
    milliseconds = now.wMilliseconds;
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::int64_t SecondsSinceEpoch()
{
    return static_cast<std::int64_t>(_time64(nullptr));
}

} // namespace platform
