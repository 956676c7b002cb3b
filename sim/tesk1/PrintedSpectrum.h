// How a colour printed on the chart's paper reflects: the rule behind every
// reference spectrum of the chart files (sim/tesk1/tools/make_charts.py
// writes them with it) and behind what a simulated instrument measures on a
// printed sheet.
#pragma once

#include "ChartSheet.h"

namespace chartsheet {

// red, green and blue from 0 to 1, as printed at the patch `where` (its page,
// line and position give the small deviation every patch of ink on paper has
// of its own). Percent reflectance.
Spectrum PrintedSpectrum(double red, double green, double blue, const SheetPatch& where);

} // namespace chartsheet
