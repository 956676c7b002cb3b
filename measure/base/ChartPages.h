// The chart's pages from the chart library's patch entries.
#pragma once

#include "base/ChartPage.h"

#include <contracts/Tesk1Library.h>

#include <vector>

// One page per page number up to the highest, lineCount the highest line
// index plus one, each page's patches from where the previous page ended to
// its highest position; no pages for no entries. Raises traced::out_of_range
// "Page number is incorrect.<n>" for a page number below 1 and "Coordinate
// error: <count>,<first>" for a page without patches, an entry outside its
// page, or pages that would hold more colour codes than there are entries to
// fill them.
std::vector<ChartPage> ChartPagesOf(const std::vector<tesk1::PatchEntry>& entries);
