/*
 * Computes a test sheet: patches are numbered on through lines and pages, and the number alone
 * fixes the phase and level of a patch's sine-shaped curve.
 */
#include "Sheet.h"

#include <cmath>

namespace xritesim {

namespace {

// A smooth reflectance curve in percent, different for every patch number.
Spectrum MadeUpPatch(int patchNumber)
{
    Spectrum spectrum{};
    double phase = patchNumber * 0.7;
    double level = 0.15 + 0.7 * (0.5 + 0.5 * std::sin(patchNumber * 1.3));
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        double wave = 0.5 + 0.5 * std::sin(phase + static_cast<double>(k) * 0.18);
        // wave runs from 0 to 1 and level from 0.15 to 0.85, so the values stay between 5 and 90
        // percent.
        spectrum[k] = static_cast<float>(100.0 * (0.05 + level * wave));
    }
    return spectrum;
}

} // namespace

Sheet SyntheticSheet(int pageCount, int lineCount, const std::vector<int>& patchesPerPage)
{
    Sheet sheet;
    int patchNumber = 0;
    for (int p = 0; p < pageCount; ++p) {
        SheetPage page;
        page.lineCount = lineCount;
        // An empty list means one patch per line. A list shorter than the page count starts over:
        // {4, 6} gives three pages 4, 6 and 4.
        page.patchesPerLine =
            patchesPerPage.empty() ? 1
            : patchesPerPage.size() == 1
                ? patchesPerPage[0]
                : patchesPerPage[static_cast<std::size_t>(p) % patchesPerPage.size()];
        page.lines.resize(static_cast<std::size_t>(lineCount));
        for (auto& line : page.lines)
            for (int i = 0; i < page.patchesPerLine; ++i)
                line.push_back(MadeUpPatch(patchNumber++));
        sheet.pages.push_back(std::move(page));
    }
    return sheet;
}

} // namespace xritesim
