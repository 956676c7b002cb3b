// What talking to the printer costs beyond its fixed pauses, in the process:
// the printer operations of the status and version requests, and their
// connection, status read and command exchange alone, against the simulated
// printer library ("KWAPI.DLL" of this build). The clock only counts the
// pauses (counter pause_ms, per iteration), so the time per iteration is the
// cost beyond them. The driver is a stand-in naming the library in the
// build's folder: the spooler's lookup of the driver is not in these figures
// (bench/pressbridge/exchange.py times the whole requests).
#include "channel/PrinterLibrary.h"
#include "control/PrinterControl.h"
#include "control/RemoteModeCommands.h"
#include "platform/PrinterDriver.h"
#include "platform/Time.h"
#include "status/StatusReply.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kPrinter = "Bench";

// Time stands still but for the pauses, which it counts.
class CountingClock final : public platform::Clock {
public:
    std::uint64_t NowMs() override { return now_; }
    void SleepMs(std::uint32_t ms) override { now_ += ms; }
    std::uint64_t Counted() const { return now_; }

private:
    std::uint64_t now_ = 0;
};

// Every printer's driver names "KWAPI.DLL" in the build's folder.
class BuildFolderDriver final : public platform::PrinterDrivers {
public:
    class Data final : public platform::PrinterDriverData {
    public:
        std::string DriverPath() const override { return CORVID_BIN_FOLDER "/driver"; }
        std::string Value(const char*, const char* key) const override
        {
            return std::string(key) == "KWAPIB6Name" ? "KWAPI.DLL" : "";
        }
    };
    std::unique_ptr<platform::PrinterDriverData> OpenDriverData(const std::string&) override
    {
        return std::make_unique<Data>();
    }
    std::unique_ptr<platform::PrinterDeviceContext> CreateDeviceContext(const std::string&) override
    {
        return nullptr;
    }
};

BuildFolderDriver drivers;

std::unique_ptr<Sotal::IPrinterLibrary> MakeLibrary()
{
    return std::make_unique<Sotal::IPrinterLibrary>(
        Sotal::ProgramChannelSettings(), [] { return std::make_unique<CKwapi>(drivers); });
}

// Runs body once per iteration with a counting clock and reports the pauses
// it counted per iteration.
template <typename Body> void Measure(benchmark::State& state, Body body)
{
    CountingClock clock;
    platform::SetClock(&clock);
    for (auto _ : state)
        body();
    platform::SetClock(nullptr);
    state.counters["pause_ms"] = benchmark::Counter(static_cast<double>(clock.Counted()),
                                                    benchmark::Counter::kAvgIterations);
}

void BM_GetPrinterStatus(benchmark::State& state)
{
    Sotal::PrinterControl control(platform::SystemSpooler(), MakeLibrary);
    Measure(state, [&] {
        std::vector<std::string> values;
        if (control.GetPrinterStatus(kPrinter, values) != 0)
            state.SkipWithError("GetPrinterStatus failed");
        benchmark::DoNotOptimize(values.data());
    });
}
BENCHMARK(BM_GetPrinterStatus)->Unit(benchmark::kMicrosecond);

void BM_GetFirmwareVersion(benchmark::State& state)
{
    Sotal::PrinterControl control(platform::SystemSpooler(), MakeLibrary);
    Measure(state, [&] {
        std::string text;
        if (control.GetFirmwareVersion(kPrinter, text) != 0 || text.empty())
            state.SkipWithError("GetFirmwareVersion failed");
        benchmark::DoNotOptimize(text.data());
    });
}
BENCHMARK(BM_GetFirmwareVersion)->Unit(benchmark::kMicrosecond);

// Finding, loading, binding and initialising the library, then releasing it.
void BM_Connection(benchmark::State& state)
{
    Measure(state, [&] {
        auto library = MakeLibrary();
        if (!library->Open(kPrinter))
            state.SkipWithError("Open failed");
    });
}
BENCHMARK(BM_Connection)->Unit(benchmark::kMicrosecond);

// A connection for the exchanges; null (the benchmark skipped) when it does
// not open.
std::unique_ptr<Sotal::IPrinterLibrary> OpenLibrary(benchmark::State& state)
{
    auto library = MakeLibrary();
    if (library->Open(kPrinter))
        return library;
    state.SkipWithError("Open failed");
    return nullptr;
}

void BM_StatusRead(benchmark::State& state)
{
    const auto library = OpenLibrary(state);
    if (!library)
        return;
    Sotal::StatusReply reply;
    Measure(state, [&] {
        if (library->ReadStatus(reply) <= 0)
            state.SkipWithError("ReadStatus failed");
    });
}
BENCHMARK(BM_StatusRead)->Unit(benchmark::kMicrosecond);

void BM_CommandExchange(benchmark::State& state)
{
    const auto library = OpenLibrary(state);
    if (!library)
        return;
    const auto& command = Sotal::FirmwareVersionCommand();
    Measure(state, [&] {
        Sotal::ReplyBuffer reply{};
        library->SendCommand(command.data(), command.size(), reply, true);
        if (reply[0] == 0)
            state.SkipWithError("no reply");
    });
}
BENCHMARK(BM_CommandExchange)->Unit(benchmark::kMicrosecond);

// The simulated printer: a state folder of its own holding a ready printer
// like the test printers, without a port.
std::filesystem::path MakeSimulatedPrinter()
{
    char folder[] = "/tmp/corvid-bench-kwapi-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return {};
    std::ofstream(std::filesystem::path(folder) / (std::string(kPrinter) + ".ini"))
        << "print_time_ms=200\n";
    // NOLINTNEXTLINE(concurrency-mt-unsafe): before any benchmark thread starts.
    setenv("KWAPI_SIM_DIR", folder, 1);
    return folder;
}

// The program's log lines go to standard error, as they do in the program;
// here to the null device.
void QuietStandardError()
{
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::filesystem::path folder = MakeSimulatedPrinter();
    QuietStandardError();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
