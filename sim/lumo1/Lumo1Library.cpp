// Our own "Lumo1Library.dll": the six exports of the print-data library,
// making PostScript charts that Ghostscript renders.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>

#include "ChartModule.h"
#include "PostScriptChart.h"
#include "SimControls.h"
#include <contracts/Lumo1Library.h>

#if defined(_WIN32)
#define LUMX_EXPORT extern "C" __declspec(dllexport)
#else
#define LUMX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using lumo1sim::ChartModule;

// LUMX_GetVersionNumber hands this value out unchanged; nothing else in the library depends on it.
constexpr std::uint32_t kVersion = 0x00010200;

// Marks the library's load and unload in the trace.
struct LoadTracer {
    LoadTracer() { lumo1sim::Trace("load"); }
    ~LoadTracer() { lumo1sim::Trace("unload"); }
};
// As a namespace-scope object it is built while the library loads and destroyed when it is
// unloaded or the process ends, so its two trace lines enclose those of the calls.
const LoadTracer loadTracer;

// Holds the accepted charts under the handles that callers see. Each method takes the mutex for
// its own duration, and charts go in and out as copies, so no reference into the map leaves the
// class.
class ModuleTable {
public:
    Lumo1Module Add(const ChartModule& module)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Handles count up from 1 and a removed one is not handed out again, so a stale handle is
        // not taken for a newer chart.
        const Lumo1Module handle = nextHandle_++;
        modules_.emplace(handle, module);
        return handle;
    }

    // Answers a copy, so that a chart can be rendered without holding the lock and stays whole if
    // another thread deletes the module meanwhile. An unknown handle gives an empty optional.
    std::optional<ChartModule> Find(Lumo1Module handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = modules_.find(handle);
        if (found == modules_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // Answers false when the handle is not there, so a second delete of the same module ends as
    // kStatusBadArgument.
    bool Remove(Lumo1Module handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return modules_.erase(handle) == 1;
    }

private:
    std::mutex mutex_;
    std::map<Lumo1Module, ChartModule> modules_;
    Lumo1Module nextHandle_ = 1;
};

ModuleTable& Modules()
{
    static ModuleTable table;
    return table;
}

std::string Hex(Lumo1Status status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(status));
    return text;
}

// Writes the trace line of a call and hands the status back, so that an export can log and return
// in one statement. A deleted module 1 gives "LUMX_DeleteModule module=1 -> 0x0"; empty details
// leave no double blank.
Lumo1Status Traced(const char* name, const std::string& details, Lumo1Status status)
{
    lumo1sim::Trace(std::string(name) + (details.empty() ? "" : " ") + details + " -> " +
                    Hex(status));
    return status;
}

std::string HandleText(Lumo1Module module)
{
    return "module=" + std::to_string(module);
}

void Dump(const unsigned char* bytes, std::size_t count)
{
    if (const std::optional<std::string> path = lumo1sim::DumpPath()) {
        std::ofstream file(*path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    }
}

// Renders the chart and fills the caller's buffer to its full size. With 5000 bytes of PostScript
// and a 6000-byte container, the data is followed by 999 blanks and a newline, usedSize is 5000
// and the dump holds all 6000 bytes. The early returns leave usedSize and the buffer as they were.
Lumo1Status Generate(const ChartModule& module, const Lumo1ChartTexts& texts,
                     std::int32_t& usedSize, Lumo1OutputBuffer& output)
{
    const std::string data = lumo1sim::PostScriptChart(module, texts);
    std::size_t used = data.size();
    // Too small a container is an error unless LUMO1SIM_CONTAINER_SIZE is set; then the page is
    // cut, so 5000 bytes in a container of 4000 give the first 4000 and success.
    if (used > output.size) {
        if (!lumo1sim::ContainerSizeOverride()) {
            return lumo1sim::kStatusContainerTooSmall;
        }
        used = output.size;
    }
    if (output.size > 0 && output.buffer == nullptr) {
        return lumo1sim::kStatusBadArgument;
    }
    if (output.size > 0) {
        std::memcpy(output.buffer, data.data(), used);
        // The container is always filled; blanks after the end of the page.
        std::memset(output.buffer + used, ' ', output.size - used);
        // Data that fills the container exactly, or was cut to it, leaves no blank to replace; a
        // newline would overwrite its last byte.
        if (used < output.size) {
            output.buffer[output.size - 1] = '\n';
        }
    }
    usedSize = static_cast<std::int32_t>(used);
    Dump(output.buffer, output.size);
    return lumo1sim::kStatusOk;
}

} // namespace

LUMX_EXPORT Lumo1Status LUMX_CALL LUMX_CreateModule(const Lumo1ChartDescription* description,
                                                    std::int32_t* patchCount, Lumo1Module* module)
{
    const char* name = "LUMX_CreateModule";
    if (description == nullptr || patchCount == nullptr || module == nullptr) {
        return Traced(name, "", lumo1sim::kStatusBadArgument);
    }
    ChartModule chart;
    // The description is read even if a status is injected, because the trace line describes the
    // chart in either case. The injected status then replaces the real one.
    Lumo1Status status = lumo1sim::ReadDescription(*description, chart);
    if (const auto injected = lumo1sim::InjectedStatus(name)) {
        status = *injected;
    }
    if (status == lumo1sim::kStatusOk) {
        *module = Modules().Add(chart);
        *patchCount = chart.PatchCount();
    }
    return Traced(name, lumo1sim::Describe(chart) + " " + HandleText(*module), status);
}

LUMX_EXPORT Lumo1Status LUMX_CALL LUMX_DeleteModule(Lumo1Module module)
{
    const char* name = "LUMX_DeleteModule";
    // An injected status is answered before the table is touched, so the module stays and can
    // still be deleted later.
    if (const auto injected = lumo1sim::InjectedStatus(name)) {
        return Traced(name, HandleText(module), *injected);
    }
    const Lumo1Status status =
        Modules().Remove(module) ? lumo1sim::kStatusOk : lumo1sim::kStatusBadArgument;
    return Traced(name, HandleText(module), status);
}

LUMX_EXPORT Lumo1Status LUMX_CALL LUMX_GetContainerSize(Lumo1Module module, std::uint32_t* size)
{
    const char* name = "LUMX_GetContainerSize";
    const std::optional<ChartModule> chart = Modules().Find(module);
    if (!chart || size == nullptr) {
        return Traced(name, HandleText(module), lumo1sim::kStatusBadArgument);
    }
    if (const auto injected = lumo1sim::InjectedStatus(name)) {
        return Traced(name, HandleText(module), *injected);
    }
    // Without an override the size comes from rendering the whole chart with the longest texts, so
    // a caller that allocates this much has room for whatever texts it passes later.
    const auto limit = lumo1sim::ContainerSizeOverride();
    *size = limit ? *limit : static_cast<std::uint32_t>(lumo1sim::PostScriptChartLimit(*chart));
    return Traced(name, HandleText(module) + " size=" + std::to_string(*size), lumo1sim::kStatusOk);
}

#if !defined(LUMO1SIM_WITHOUT_VERSION_NUMBER)
LUMX_EXPORT Lumo1Status LUMX_CALL LUMX_GetVersionNumber(std::uint32_t* version)
{
    if (version == nullptr) {
        return Traced("LUMX_GetVersionNumber", "", lumo1sim::kStatusBadArgument);
    }
    *version = kVersion;
    return Traced("LUMX_GetVersionNumber", "", lumo1sim::kStatusOk);
}
#endif

LUMX_EXPORT Lumo1Status LUMX_CALL LUMX_GeneratePrnBinary(Lumo1Module module,
                                                         const Lumo1ChartTexts* texts,
                                                         std::int32_t* usedSize,
                                                         Lumo1OutputBuffer* output)
{
    const char* name = "LUMX_GeneratePrnBinary";
    const std::optional<ChartModule> chart = Modules().Find(module);
    if (!chart || texts == nullptr || usedSize == nullptr || output == nullptr) {
        return Traced(name, HandleText(module), lumo1sim::kStatusBadArgument);
    }
    if (const auto injected = lumo1sim::InjectedStatus(name)) {
        return Traced(name, HandleText(module), *injected);
    }
    const Lumo1Status status = Generate(*chart, *texts, *usedSize, *output);
    return Traced(name, HandleText(module) + " used=" + std::to_string(*usedSize), status);
}

LUMX_EXPORT Lumo1Status LUMX_CALL LUMX_GetDryingTime(Lumo1Module module, std::int32_t* dryingTime)
{
    const char* name = "LUMX_GetDryingTime";
    const std::optional<ChartModule> chart = Modules().Find(module);
    if (!chart || dryingTime == nullptr) {
        return Traced(name, HandleText(module), lumo1sim::kStatusBadArgument);
    }
    if (const auto injected = lumo1sim::InjectedStatus(name)) {
        return Traced(name, HandleText(module), *injected);
    }
    *dryingTime = chart->DryingTime();
    return Traced(name, HandleText(module) + " dryingTime=" + std::to_string(*dryingTime),
                  lumo1sim::kStatusOk);
}

// The exports keep the contract's signatures.
static_assert(std::is_same_v<decltype(&LUMX_CreateModule), LumxCreateModuleFn>);
// A mismatch stops the build here; a program that looks an export up by name and calls it through
// these types gets no such check.
static_assert(std::is_same_v<decltype(&LUMX_DeleteModule), LumxDeleteModuleFn>);
static_assert(std::is_same_v<decltype(&LUMX_GetContainerSize), LumxGetContainerSizeFn>);
#if !defined(LUMO1SIM_WITHOUT_VERSION_NUMBER)
static_assert(std::is_same_v<decltype(&LUMX_GetVersionNumber), LumxGetVersionNumberFn>);
#endif
static_assert(std::is_same_v<decltype(&LUMX_GeneratePrnBinary), LumxGeneratePrnBinaryFn>);
static_assert(std::is_same_v<decltype(&LUMX_GetDryingTime), LumxGetDryingTimeFn>);
