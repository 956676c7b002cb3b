/*
 * Turns a chart name, alone or with a raster of its printed pages, into a Sheet of spectra.
 * LoadChart reads the chart, and SheetOfChart walks its pages, lines and columns, asking a
 * callback for each spectrum. Without a raster the callback looks up the chart's references; with
 * one, LoadPrintedSheet takes over.
 */
#include "ChartSheetSource.h"

#include <exception>

#include "ChartSheet.h"
#include "PrintedSheet.h"
#include "ScenarioText.h"
#include "platform/Process.h"

namespace xritesim {

namespace {

// The platform layer decodes the program's path itself: the file system
// library would convert it through the C locale, which fails on any letter
// outside ASCII.
std::wstring ProgramFolder()
{
    const std::wstring program = platform::ExecutablePath();
    auto last = program.find_last_of(platform::PathSeparator());
    // Keeps the trailing separator, so a folder name can be appended directly. A path without a
    // separator gives an empty, hence relative, folder.
    return last == std::wstring::npos ? std::wstring() : program.substr(0, last + 1);
}

std::wstring ChartPath(const std::string& name)
{
    long long number = 0;
    // 0 to 1000000 is a chart number; anything else, 1000001 included, is a path.
    if (ParseInt(name, 0, 1000000, number)) {
        const wchar_t separator = platform::PathSeparator();
        const std::wstring folder = ProgramFolder() + L"Spectrometer" + separator + L"2";
        return chartsheet::ChartSheet::PathIn(folder, static_cast<int>(number));
    }
    return std::wstring(name.begin(), name.end());
}

} // namespace

Sheet SheetOfChart(const chartsheet::ChartSheet& chart, const PatchSpectrum& patchSpectrum)
{
    Sheet sheet;
    for (std::size_t p = 0; p < chart.Pages().size(); ++p) {
        const chartsheet::SheetPage& layout = chart.Pages()[p];
        SheetPage page;
        page.lineCount = layout.lineCount;
        page.patchesPerLine = layout.patchesPerLine;
        page.lines.resize(static_cast<std::size_t>(layout.lineCount));
        for (int line = 0; line < layout.lineCount; ++line)
            for (int column = 0; column < layout.patchesPerLine; ++column)
                page.lines[static_cast<std::size_t>(line)].push_back(
                    patchSpectrum(static_cast<int>(p), line, column));
        sheet.pages.push_back(std::move(page));
    }
    return sheet;
}

bool LoadChart(const std::string& name, chartsheet::ChartSheet& chart, std::string& error)
{
    // Load reports failure by exception; it ends here as text, so callers only test a bool.
    try {
        chart = chartsheet::ChartSheet::Load(ChartPath(name));
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool LoadChartSheet(const std::string& name, Sheet& sheet, std::string& error)
{
    chartsheet::ChartSheet chart;
    if (!LoadChart(name, chart, error))
        return false;
    sheet = SheetOfChart(chart, [&chart](int page, int line, int column) {
        // Columns count from 0, chart positions from firstPosition: if that is 1, column 0 looks
        // up position 1.
        const auto* patch = chart.Find(
            page, line, chart.Pages()[static_cast<std::size_t>(page)].firstPosition + column);
        // A position without a patch gets a spectrum of zeros, which keeps the line at its full
        // length.
        return patch ? patch->reference : Spectrum{};
    });
    return true;
}

bool LoadScenarioSheet(const std::string& name, const std::string& printed, Sheet& sheet,
                       std::string& error)
{
    return printed.empty() ? LoadChartSheet(name, sheet, error)
                           : LoadPrintedSheet(name, printed, sheet, error);
}

} // namespace xritesim
