// The chart's pages from the chart library's patch entries.
#pragma once

#include "base/ChartPage.h"

#include <contracts/Tesk1Library.h>

#include <vector>

// No pages for no entries; inconsistent entries raise traced::out_of_range.
std::vector<ChartPage> ChartPagesOf(const std::vector<tesk1::PatchEntry>& entries);
