#include "ChartSheetSource.h"

#include <exception>
#include <filesystem>

#include "ChartSheet.h"
#include "ScenarioText.h"

#if defined(_WIN32)
#include "platform/Process.h"
#endif

namespace xritesim {

namespace {

std::wstring ProgramFolder()
{
#if defined(_WIN32)
    std::wstring program = platform::ExecutablePath();
    const wchar_t separator = L'\\';
#else
    std::error_code failed;
    std::wstring program = std::filesystem::read_symlink("/proc/self/exe", failed).wstring();
    const wchar_t separator = L'/';
#endif
    auto last = program.find_last_of(separator);
    return last == std::wstring::npos ? std::wstring() : program.substr(0, last + 1);
}

std::wstring ChartPath(const std::string& name)
{
    long long number = 0;
    if (ParseInt(name, 0, 1000000, number)) {
#if defined(_WIN32)
        std::wstring folder = ProgramFolder() + L"Spectrometer\\2";
#else
        std::wstring folder = ProgramFolder() + L"Spectrometer/2";
#endif
        return chartsheet::ChartSheet::PathIn(folder, static_cast<int>(number));
    }
    return std::wstring(name.begin(), name.end());
}

Sheet FromChart(const chartsheet::ChartSheet& chart)
{
    Sheet sheet;
    int pageNumber = 0;
    for (const chartsheet::SheetPage& layout : chart.Pages()) {
        SheetPage page;
        page.lineCount = layout.lineCount;
        page.patchesPerLine = layout.patchesPerLine;
        page.lines.resize(static_cast<std::size_t>(layout.lineCount));
        for (int line = 0; line < layout.lineCount; ++line)
            for (int i = 0; i < layout.patchesPerLine; ++i) {
                const auto* patch = chart.Find(pageNumber, line, layout.firstPosition + i);
                page.lines[static_cast<std::size_t>(line)].push_back(patch ? patch->reference
                                                                           : Spectrum{});
            }
        sheet.pages.push_back(std::move(page));
        ++pageNumber;
    }
    return sheet;
}

} // namespace

bool LoadChartSheet(const std::string& name, Sheet& sheet, std::string& error)
{
    try {
        sheet = FromChart(chartsheet::ChartSheet::Load(ChartPath(name)));
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace xritesim
