// The chart's pages from the chart library's patch entries.
#pragma once

#include "base/ChartPage.h"

#include <contracts/Tesk1Library.h>

#include <vector>

// The most colour codes a chart's pages may hold (one per entry when the
// chart has more entries): far more than any chart has, whose cells without
// an entry (a line left short, a last page of fewer lines) are zeros, and at
// most 16 MiB of codes for a layout that describes no chart.
constexpr long long kMaxChartColourCodes = 1LL << 22;

// One page per page number up to the highest, lineCount the highest line
// index plus one, each page's patches from where the previous page ended to
// its highest position, cells without an entry 0; no pages for no entries.
// Raises traced::out_of_range "Page number is incorrect.<n>" for a page
// number below 1 and "Coordinate error: <count>,<first>" for a page without
// patches, an entry outside its page, or pages that would hold more colour
// codes than both kMaxChartColourCodes and the number of entries.
std::vector<ChartPage> ChartPagesOf(const std::vector<tesk1::PatchEntry>& entries);
