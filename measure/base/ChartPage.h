// One page of the chart as the chart library describes it.
#pragma once

#include <vector>

struct ChartPage {
    int pageIndex = 0; // 0-based
    int lineCount = 0; // the same on every page
    int patchesPerLine = 0;
    int firstPatch = 0; // patch positions run on across pages
    // lineCount x patchesPerLine codes; line l, position n at
    // (n - firstPatch) * lineCount + l.
    std::vector<int> colourCodes;
};
