// Booking cost as the store grows: a chart of 1,000 lines of 100 patches
// booked line by line through BookLine with the stand-in chart library. The
// counters give the cost per record over the first and over the last 100
// lines; booking is flat when their ratio stays near 1.
//
// One scan per process: memory freed by an earlier scan comes back already
// touched and hides the cost of fresh pages. Run one benchmark per process
// (--benchmark_filter), as bench/measure/run does:
//   BM_BookScanAfterStartScan   the program's way: StartScan, then the lines
//   BM_BookScanWithoutStartScan the lines alone, the store growing as it
//                               goes (the yardstick)
#include "ChartSheet.h"
#include "base/ControllerBase.h"
#include "corvid/Files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kChartNumber = 1000;
constexpr int kLines = 1000;
constexpr int kPatches = 100;
constexpr int kWindow = 100;

std::wstring DataFolder()
{
    return corvid::PathCombine(corvid::PathCombine(corvid::GetModuleDirectory(), L"Spectrometer"),
                               L"2");
}

// A chart of its own beside the shipped ones, made once: every patch a
// distinct smooth spectrum, so that each line matches only itself.
chartsheet::ChartSheet LargeChart()
{
    const std::wstring path = chartsheet::ChartSheet::PathIn(DataFolder(), kChartNumber);
    if (std::filesystem::exists(std::filesystem::path(std::string(path.begin(), path.end()))))
        return chartsheet::ChartSheet::Load(path);
    chartsheet::ChartSheet sheet(kChartNumber, kLines, {kPatches});
    for (int line = 0; line < kLines; ++line)
        for (int position = 0; position < kPatches; ++position) {
            chartsheet::SheetPatch* patch = sheet.Find(0, line, position);
            patch->colourCode = (line + position) % 20;
            for (int k = 0; k < chartsheet::kSamples; ++k)
                patch->reference[k] =
                    static_cast<float>(50.0 + 40.0 * std::sin(0.37 * line + 0.91 * position +
                                                              0.05 * k * (1 + line % 7)));
        }
    sheet.Save(path);
    return sheet;
}

class BenchController : public CControllerBase {
public:
    explicit BenchController(const InitParams& params) : CControllerBase(params) {}
    int OpenDevice() override { return 0; }
    int StartScan() override
    {
        ResetScan();
        return 0;
    }
    int Exit() override { return 0; }
    int End() override { return 0; }
    using CControllerBase::BookLine;
};

// Answers and log lines go nowhere while booking.
class SilencedOutput {
public:
    SilencedOutput()
        : out_(dup(STDOUT_FILENO)), err_(dup(STDERR_FILENO)), null_(open("/dev/null", O_WRONLY))
    {
        std::fflush(stdout);
        dup2(null_, STDOUT_FILENO);
        dup2(null_, STDERR_FILENO);
    }
    ~SilencedOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(out_, STDOUT_FILENO);
        dup2(err_, STDERR_FILENO);
        close(out_);
        close(err_);
        close(null_);
    }

private:
    int out_;
    int err_;
    int null_;
};

struct ScanInput {
    InitParams params;
    std::vector<std::vector<MeasureRecord>> lines;
};

ScanInput MakeScanInput()
{
    const chartsheet::ChartSheet sheet = LargeChart();
    ScanInput input;
    input.lines.resize(kLines);
    for (int line = 0; line < kLines; ++line)
        for (int position = 0; position < kPatches; ++position) {
            MeasureRecord record{line, position, {}};
            const auto& reference = sheet.Find(0, line, position)->reference;
            std::copy(reference.begin(), reference.end(), record.spectrum.begin());
            input.lines[line].push_back(record);
        }
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "corvid-bench-work";
    std::filesystem::create_directories(work);
    input.params.instrumentType = 7; // no colour correction
    input.params.chartNumber = kChartNumber;
    input.params.dataSetNumber = 2;
    const std::string workText = work.string();
    input.params.workFolder = std::wstring(workText.begin(), workText.end());
    return input;
}

void BookScan(benchmark::State& state, bool startScan)
{
    const ScanInput input = MakeScanInput();
    double firstSeconds = 0;
    double lastSeconds = 0;
    int rejected = 0;
    for (auto _ : state) {
        BenchController controller(input.params);
        if (startScan)
            controller.StartScan();
        SilencedOutput silenced;
        for (int line = 0; line < kLines; ++line) {
            const auto start = std::chrono::steady_clock::now();
            rejected += controller.BookLine(0, input.lines[line], 1, 1) != 0;
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            if (line < kWindow)
                firstSeconds += spent.count();
            else if (line >= kLines - kWindow)
                lastSeconds += spent.count();
        }
    }
    const double records = static_cast<double>(state.iterations()) * kWindow * kPatches;
    state.counters["ns_per_record_first"] = firstSeconds * 1e9 / records;
    state.counters["ns_per_record_last"] = lastSeconds * 1e9 / records;
    state.counters["last_to_first"] = lastSeconds / firstSeconds;
    state.counters["rejected_lines"] = rejected;
    state.SetItemsProcessed(state.iterations() * kLines * kPatches);
}

void BM_BookScanAfterStartScan(benchmark::State& state)
{
    BookScan(state, true);
}

void BM_BookScanWithoutStartScan(benchmark::State& state)
{
    BookScan(state, false);
}

BENCHMARK(BM_BookScanAfterStartScan)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BookScanWithoutStartScan)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
