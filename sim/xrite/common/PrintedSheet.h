// The sheet as it came out of the printer: a raster of the printed pages
// (binary PPM, one image per page, as Ghostscript's "ppmraw" device writes
// them), measured at the patches of a chart of the chart library stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChartSheet.h"
#include "Sheet.h"

namespace xritesim {

struct RasterPage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height pixels, red, green, blue
};

// Every image of the text of a PPM file (magic "P6", maximum value at most
// 255). False with error for anything else; an empty text has no page.
bool ParseRaster(const std::string& bytes, std::vector<RasterPage>& pages, std::string& error);

// The chart's sheet whose spectra are what was printed at each patch, by the
// rule of the chart's references (chartsheet::PrintedSpectrum). Page p of the
// chart is raster page p, scaled to the chart's page size; a page the raster
// lacks is bare paper, as is a patch outside its page.
Sheet MeasurePrintedSheet(const chartsheet::ChartSheet& chart,
                          const std::vector<RasterPage>& raster);

// The chart (a number or a chart file, as LoadChartSheet takes it) measured
// on the raster file at rasterPath.
bool LoadPrintedSheet(const std::string& chart, const std::string& rasterPath, Sheet& sheet,
                      std::string& error);

} // namespace xritesim
