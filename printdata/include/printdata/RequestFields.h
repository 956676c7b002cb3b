// Positions of the fields in the program's request lines, and the integer
// reading of a field.
#pragma once

#include <cstddef>
#include <vector>

#include "corvid/String.h"

namespace printdata {

using Fields = std::vector<corvid::String>;

enum Field : std::size_t {
    kRequestName = 0,
    kSpectrometerKey = 1,
    kDeviceKind = 2,
    kMediaSize = 3,
    kSpectrometerFile = 4,
    kValue5 = 5,
    kMediaKind = 6,
    kOutputFolder = 7,
    kFirstChartText = 8,
};

// Fields a chart description needs, those a CreateChart needs before the
// library is bound, and those that carry all its chart texts.
constexpr std::size_t kDescriptionFieldCount = 7;
constexpr std::size_t kCreateChartFieldCount = 8;
constexpr std::size_t kChartTextFieldCount = 5;
constexpr std::size_t kCreateChartWithTextsFieldCount = kFirstChartText + kChartTextFieldCount;

} // namespace printdata
