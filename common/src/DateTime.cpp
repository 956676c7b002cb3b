/*
 * Reads the local time from the platform once and prints its fields zero-padded.
 */
#include "corvid/DateTime.h"

#include "platform/Time.h"

#include <cstdio>

namespace corvid {

DateTime DateTime::Now()
{
    platform::LocalTime now = platform::NowLocal();
    return DateTime{now.year, now.month, now.day, now.hour, now.minute, now.second};
}

std::string DateTime::Text() const
{
    // A four-digit year gives 19 characters and a NUL; longer text would be cut at 23.
    char buffer[24];
    int length = std::snprintf(buffer, sizeof(buffer), "%02d/%02d/%02d %02d:%02d:%02d", year, month,
                               day, hour, minute, second);
    if (length < 0) {
        return std::string();
    }
    return std::string(buffer);
}

} // namespace corvid
