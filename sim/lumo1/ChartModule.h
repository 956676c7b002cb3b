// One chart the stand-in library has accepted: what it read from the chart
// description, checked against what it can print.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ChartSheet.h"
#include <contracts/Lumo1Library.h>

namespace lumo1sim {

// Statuses of the stand-in beyond success.
enum : Lumo1Status {
    kStatusOk = 0x000000,
    kStatusBadArgument = 0x100000,
    kStatusUnknownDevice = 0x200000,
    kStatusUnknownChartType = 0x210000,
    kStatusNoSpectrometerFile = 0x300000,
    kStatusUnreadableSpectrometerFile = 0x310000,
    kStatusUnknownMediaKind = 0x400000,
    kStatusUnknownMediaSize = 0x410000,
    kStatusContainerTooSmall = 0x500000,
};

struct PageSize {
    const char* name;
    int width; // PostScript points
    int height;
};

struct ChartModule {
    std::int32_t deviceKind = 0;
    std::int32_t chartType = 0;
    std::int32_t spectrometerKey = 0;
    std::int32_t value5 = 0;
    std::int32_t mediaSize = 0;
    unsigned char mediaKind = 0;   // named parameter "MIm2"
    unsigned char mediaSizeId = 0; // named parameter "MIm3"
    std::string spectrometerPath;  // UTF-8
    // The first line of the spectrometer file, or the data set folder's name.
    std::string spectrometerName;
    // The chart library's chart that is printed instead of the tint ramps:
    // the chart numbered by value 5 in the chart library's data set folder
    // named as the spectrometer. Shared, so that a copied module keeps it.
    std::shared_ptr<const chartsheet::ChartSheet> sharedChart;

    int Rows() const;
    int Columns() const;
    int PatchCount() const;
    PageSize Page() const;
    const char* MediaName() const;
    std::int32_t DryingTime() const;
};

// Checks the description and reads it into module; answers the status.
Lumo1Status ReadDescription(const Lumo1ChartDescription& description, ChartModule& module);

// One line for the trace: every value the module was made from.
std::string Describe(const ChartModule& module);

} // namespace lumo1sim
