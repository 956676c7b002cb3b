// The chart library stand-in: the eight TSKG_ exports over modules kept in a
// process-wide table. Module handles are small numbers, so they fit the
// contract's 32-bit handle on every platform.
#include "CidFormat.h"
#include "FaultPlan.h"
#include "Tesk1Module.h"
#include <contracts/Tesk1Library.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#if defined(_WIN32)
// C linkage keeps the export names free of C++ mangling, so they can be looked up by name.
#define TESK1_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the exports reachable even when the library is built with hidden
// symbols.
#define TESK1_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace tesk1sim;

namespace {

// Owns the modules behind the handles, with one mutex over the map and the counter. Handles count
// up from 1 and a removed one is not handed out again, so a stale handle finds nothing. 0 is never
// given out first, which leaves it free to mean "no module" in TSKG_GetCidHeader.
class ModuleTable {
public:
    static ModuleTable& Instance()
    {
        // Built on first use, and once only even if two threads arrive together.
        static ModuleTable table;
        return table;
    }

    tesk1::ModuleHandle Add(std::shared_ptr<const Tesk1Module> module)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const tesk1::ModuleHandle handle = nextHandle_++;
        modules_[handle] = std::move(module);
        return handle;
    }

    // Held by the caller for the length of a call, so a module deleted
    // meanwhile stays valid until that call ends.
    std::shared_ptr<const Tesk1Module> Find(tesk1::ModuleHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = modules_.find(handle);
        // The copy is made under the lock, so the reference count rises before another thread's
        // Remove can drop the table's share.
        return it != modules_.end() ? it->second : nullptr;
    }

    bool Remove(tesk1::ModuleHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // erase returns how many entries went: 0 for an unknown or already deleted handle, which
        // TSKG_DeleteModule reports as kUnknownModule.
        return modules_.erase(handle) != 0;
    }

private:
    std::mutex mutex_;
    std::map<tesk1::ModuleHandle, std::shared_ptr<const Tesk1Module>> modules_;
    tesk1::ModuleHandle nextHandle_ = 1;
};

// Each export asks this before it looks at its arguments. A call with bad arguments is therefore
// counted too, and an injected status leaves the caller's outputs untouched.
std::optional<tesk1::Status> Injected(const char* exportName)
{
    return FaultPlan::Current()->OnCall(exportName);
}

// Encodes each unit of the text in one to three bytes; a null text gives an empty string.
std::string Utf8(const wchar_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): a wchar_t, its code point whole.
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the upper bits 3 go into the first byte, the lower six bits 29
            // into the second.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+20AC becomes E2 82 AC, with 4, 6 and 6 bits in the three bytes.
            out += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Lets unique_ptr close the file on every way out. It does not call the deleter for a null
// pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Tests read back what a caller handed over: with TESK1_SIM_JOURNAL naming a
// file, each module's parameters are appended to it as one line.
void JournalModule(const tesk1::ModuleParams& p)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): stand-in controls, set before the library runs.
    const char* journal = std::getenv("TESK1_SIM_JOURNAL");
    if (journal == nullptr || *journal == '\0')
        return;
    using std::to_string;
    // The line is built whole so that it goes out in a single fwrite.
    const std::string line =
        "CreateModule chart=" + to_string(p.chartNumber) +
        " instrument=" + to_string(p.instrumentType) + " param5=" + to_string(p.chartParam5) +
        " param3=" + to_string(p.chartParam3) + " model=" + to_string(p.modelCode) +
        " dataset=" + to_string(p.dataSetNumber) + " one=" + to_string(p.constantOne) +
        " three=" + to_string(p.constantThree) + " param7=" + to_string(p.chartParam7) +
        " param8=" + to_string(p.chartParam8) + " data=" + Utf8(p.dataFolder) +
        " program=" + Utf8(p.programFolder) + "\n";
    // Through the C runtime: the library links no stream library.
    const std::unique_ptr<std::FILE, FileCloser> out(std::fopen(journal, "ab"));
    // A journal that cannot be opened loses the line but does not stop the module from being
    // created.
    if (out)
        std::fwrite(line.data(), 1, line.size(), out.get());
}

// With TESK1_SIM_MEASUREMENTS naming a file, every line checked and every
// CID generated appends the spectra it was given there: "<what> <line>
// <position> <s0> ... <s35>" per patch, what being "line<verdict>" for a line
// check, "cid" for a CID; for a look at how the measurement compares with the
// chart's references.
void RecordMeasurements(const std::string& what, const tesk1::ParameterBlock& block)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while a stand-in runs
    const char* path = std::getenv("TESK1_SIM_MEASUREMENTS");
    if (path == nullptr || *path == '\0' || block.descriptors == nullptr)
        return;
    // Append mode keeps the lines of earlier calls, and binary mode keeps "\n" a single byte on
    // Windows.
    const std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path, "ab"));
    if (!out)
        return;
    for (int i = 0; i < block.count; ++i) {
        const tesk1::MeasureDescriptor* d = block.descriptors[i];
        // A block for a CID may hold null descriptors for patches that were not measured; they
        // leave no line.
        if (d == nullptr || d->spectrum == nullptr)
            continue;
        std::fprintf(out.get(), "%s %d %d", what.c_str(), static_cast<int>(d->line),
                     static_cast<int>(d->patch));
        // These are the samples as handed over, before gains and offsets are applied.
        for (int k = 0; k < tesk1::kSpectrumSamples; ++k)
            std::fprintf(out.get(), " %.3f", static_cast<double>(d->spectrum[k]));
        std::fputc('\n', out.get());
    }
}

} // namespace

// Loads the chart's sheet from the data folder and files a module holding it under a new handle.
// The handle is written only on success; on any error the caller's variable keeps its value.
TESK1_EXPORT tesk1::Status TESK1_CALL TSKG_CreateModule(const tesk1::ModuleParams* params,
                                                        tesk1::ModuleHandle* module)
{
    if (auto status = Injected(tesk1::kCreateModule))
        return *status;
    if (params == nullptr || module == nullptr)
        return kBadArgument;
    // The two constants are part of the contract, and the folders must be present because the
    // journal and the chart path use them.
    if (params->constantOne != 1 || params->constantThree != 3 || params->dataFolder == nullptr ||
        params->programFolder == nullptr)
        return kBadModuleParams;
    // Journalled before the sheet is loaded, so a request for a chart that cannot be loaded is
    // still on record.
    JournalModule(*params);
    // A C++ exception must not cross the C interface, so a failure to load or build the module
    // becomes a status.
    try {
        auto sheet = chartsheet::ChartSheet::Load(
            chartsheet::ChartSheet::PathIn(params->dataFolder, params->chartNumber));
        *module = ModuleTable::Instance().Add(
            std::make_shared<const Tesk1Module>(*params, std::move(sheet)));
        return 0;
    } catch (const std::exception&) {
        return kChartUnavailable;
    }
}

// Takes the module out of the table only; a call still running on it keeps its own share, and the
// last holder frees it.
TESK1_EXPORT tesk1::Status TESK1_CALL TSKG_DeleteModule(tesk1::ModuleHandle module)
{
    if (auto status = Injected(tesk1::kDeleteModule))
        return *status;
    return ModuleTable::Instance().Remove(module) ? 0 : kUnknownModule;
}

// Gives the sizes the other calls insist on: GenerateCid accepts a buffer of exactly cidSize
// bytes, and both it and FillChartInformation want a count equal to patchCount.
TESK1_EXPORT tesk1::Status TESK1_CALL TSKG_GetContainerSize(tesk1::ModuleHandle module,
                                                            std::int32_t* cidSize,
                                                            std::int32_t* patchCount,
                                                            std::int32_t* third)
{
    if (auto status = Injected(tesk1::kGetContainerSize))
        return *status;
    if (cidSize == nullptr || patchCount == nullptr || third == nullptr)
        return kBadArgument;
    const auto found = ModuleTable::Instance().Find(module);
    if (!found)
        return kUnknownModule;
    *cidSize = found->CidSize();
    *patchCount = found->PatchCount();
    *third = kCidValuesPerPatch;
    return 0;
}

// The returned status is the whole answer: 0, unless the fault plan sets another value.
TESK1_EXPORT tesk1::Status TESK1_CALL TSKG_GetVersionNumber()
{
    if (auto status = Injected(tesk1::kGetVersionNumber))
        return *status;
    return 0;
}

#if !defined(TESK1_SIM_WITHOUT_GET_CID_HEADER)
TESK1_EXPORT tesk1::Status TESK1_CALL TSKG_GetCidHeader(tesk1::ModuleHandle module,
                                                        const tesk1::ByteBuffer* cid,
                                                        tesk1::CidHeader* header)
{
    if (auto status = Injected(tesk1::kGetCidHeader))
        return *status;
    if (cid == nullptr || header == nullptr)
        return kBadArgument;
    // The header is read from the bytes alone, so handle 0 is accepted without a module; any other
    // handle must be known.
    if (module != 0 && !ModuleTable::Instance().Find(module))
        return kUnknownModule;
    return Tesk1Module::ReadHeader(*cid, *header);
}
#endif

// The caller sets info's count and provides the entries beforehand; the module fills them in place
// and refuses a count that differs from its own.
TESK1_EXPORT tesk1::Status TESK1_CALL TSKG_GetChartInformation(tesk1::ModuleHandle module,
                                                               tesk1::ChartInformation* info)
{
    if (auto status = Injected(tesk1::kGetChartInformation))
        return *status;
    if (info == nullptr)
        return kBadArgument;
    const auto found = ModuleTable::Instance().Find(module);
    return found ? found->FillChartInformation(*info) : kUnknownModule;
}

// Writes the measured colours into the caller's buffer, which may hold an earlier CID of the same
// chart to be updated.
TESK1_EXPORT tesk1::Status TESK1_CALL TSKG_GenerateCidBinary(tesk1::ModuleHandle module,
                                                             const tesk1::CidDate* date,
                                                             const tesk1::ParameterBlock* block,
                                                             tesk1::ByteBuffer* cid)
{
    if (auto status = Injected(tesk1::kGenerateCidBinary))
        return *status;
    if (date == nullptr || block == nullptr || cid == nullptr)
        return kBadArgument;
    const auto found = ModuleTable::Instance().Find(module);
    if (!found)
        return kUnknownModule;
    const tesk1::Status status = found->GenerateCid(*date, *block, *cid);
    // Recorded only after success, since by then the module has checked the block's count and the
    // pointers that are followed here.
    if (status == 0)
        RecordMeasurements("cid", *block);
    return status;
}

// The status tells whether the check could run, the verdict how it came out: a line that matches
// nothing still returns 0, with verdict 3.
TESK1_EXPORT tesk1::Status TESK1_CALL TSKG_ValidateMeasureResult(tesk1::ModuleHandle module,
                                                                 std::int32_t mode,
                                                                 const tesk1::ParameterBlock* block,
                                                                 std::int32_t* verdict)
{
    if (auto status = Injected(tesk1::kValidateMeasureResult))
        return *status;
    if (block == nullptr || verdict == nullptr)
        return kBadArgument;
    if (mode != tesk1::kValidateMode)
        return kBadMode;
    const auto found = ModuleTable::Instance().Find(module);
    if (!found)
        return kUnknownModule;
    const tesk1::Status status = found->Validate(*block, *verdict);
    // The verdict becomes part of the word, so a line found elsewhere on the page is recorded as
    // "line2".
    if (status == 0)
        RecordMeasurements("line" + std::to_string(*verdict), *block);
    return status;
}
