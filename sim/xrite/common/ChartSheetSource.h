// The sheets that the chart library stand-in knows, as the simulated
// instruments see them: the reference spectrum of every patch, line by line.
#pragma once

#include <functional>
#include <string>

#include "ChartSheet.h"
#include "Sheet.h"

namespace xritesim {

// name is a chart number, looked up as "Spectrometer/2/chart<N>.txt" in the
// running program's folder (where the chart library stand-in reads it too),
// or the path of a chart file. False with error when it cannot be read.
bool LoadChartSheet(const std::string& name, Sheet& sheet, std::string& error);

// The chart's pages, lines and patches as a sheet, each patch's spectrum
// given by patchSpectrum(page, line, column).
using PatchSpectrum = std::function<Spectrum(int page, int line, int column)>;
Sheet SheetOfChart(const chartsheet::ChartSheet& chart, const PatchSpectrum& patchSpectrum);

// The same chart as the chart file describes it.
bool LoadChart(const std::string& name, chartsheet::ChartSheet& chart, std::string& error);

// The sheet a scenario's "chart NAME [printed=RASTER]" names: the chart's
// references, or, with a raster file of the printed pages, what was printed
// (see PrintedSheet.h).
bool LoadScenarioSheet(const std::string& name, const std::string& printed, Sheet& sheet,
                       std::string& error);

} // namespace xritesim
