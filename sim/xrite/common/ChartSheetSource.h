// The sheets that the chart library stand-in knows, as the simulated
// instruments see them: the reference spectrum of every patch, line by line.
#pragma once

#include <string>

#include "Sheet.h"

namespace xritesim {

// name is a chart number, looked up as "Spectrometer/2/chart<N>.txt" in the
// running program's folder (where the chart library stand-in reads it too),
// or the path of a chart file. False with error when it cannot be read.
bool LoadChartSheet(const std::string& name, Sheet& sheet, std::string& error);

} // namespace xritesim
