// The printed sheet that a simulated operator measures: its pages, their
// lines and the reference spectrum of every patch.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace xritesim {

using Spectrum = std::array<float, 36>;

struct SheetPage {
    int lineCount = 0;
    int patchesPerLine = 0;
    // lines[line][patch]
    std::vector<std::vector<Spectrum>> lines;
};

struct Sheet {
    std::vector<SheetPage> pages;

    bool empty() const { return pages.empty(); }
};

// A sheet of made-up but distinct patches, for tests that need no chart:
// patchesPerPage holds one count per page, or one count for every page.
Sheet SyntheticSheet(int pageCount, int lineCount, const std::vector<int>& patchesPerPage);

} // namespace xritesim
