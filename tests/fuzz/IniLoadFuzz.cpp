// Loading arbitrary settings files: the reader raises only its documented
// errors and never reads past what it was given.
#include "corvid/Files.h"
#include "corvid/Ini.h"
#include "platform/Process.h"
#include "traced/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// One scratch file per fuzzing process, removed when the process ends.
class ScratchFile {
public:
    ScratchFile()
        : path_(std::filesystem::temp_directory_path() /
                ("corvid-fuzz-ini-" + std::to_string(platform::ProcessId()) + ".ini"))
    {
    }
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::wstring Wide() const { return path_.wstring(); }

private:
    std::filesystem::path path_;
};

const std::wstring& InputPath()
{
    static const ScratchFile file;
    static const std::wstring path = file.Wide();
    return path;
}

void LookUp(const corvid::CIni& ini, const wchar_t* section, const wchar_t* key)
{
    try {
        (void)ini.GetInt(section, key, 0);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!corvid::WriteBinaryFile(InputPath(), data, size)) {
        std::abort();
    }
    corvid::CIni ini;
    try {
        if (!ini.Load(InputPath())) {
            std::abort();
        }
    } catch (const traced::runtime_error&) {
        // "ini file broken.": what was read before stays queryable.
    }
    LookUp(ini, L"iO3", L"OnlySpotScan");
    LookUp(ini, L"Lumo1", L"DryingTime");
    LookUp(ini, L"", L"ChartType");
    LookUp(ini, L"MediaKindID", L"");
    return 0;
}
