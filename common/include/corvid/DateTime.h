// Local date and time.
#pragma once

#include <string>

namespace corvid {

struct DateTime {
    int year = 0; // four digits
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    static DateTime Now();
    // "YYYY/MM/DD hh:mm:ss"
    std::string Text() const;
};

} // namespace corvid
