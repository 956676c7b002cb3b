// The printer data of the stand-in: one PostScript page that draws the chart's
// patches and texts, so that a person can look at it.
#pragma once

#include <string>

#include "ChartModule.h"
#include <contracts/Lumo1Library.h>

namespace lumo1sim {

std::string PostScriptChart(const ChartModule& module, const Lumo1ChartTexts& texts);

// The most bytes PostScriptChart can give for this module, whatever the texts.
std::size_t PostScriptChartLimit(const ChartModule& module);

} // namespace lumo1sim
