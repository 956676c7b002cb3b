// Reading a chart file as the chart library stand-in does in TSKG_CreateModule
// (and "i1Pro3.dll" for its operator's sheet): chart 2, the three-page chart
// of 240 patches that the start-up benchmark's Init line names. Part of every
// start of Chromavane with a chart.
#include "ChartSheet.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::wstring ChartPath(int number)
{
    const std::string folder = CORVID_CHART_FOLDER;
    return chartsheet::ChartSheet::PathIn(std::wstring(folder.begin(), folder.end()), number);
}

void BM_LoadChart(benchmark::State& state)
{
    const std::wstring path = ChartPath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        chartsheet::ChartSheet sheet = chartsheet::ChartSheet::Load(path);
        benchmark::DoNotOptimize(sheet.Patches().data());
    }
}
BENCHMARK(BM_LoadChart)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
