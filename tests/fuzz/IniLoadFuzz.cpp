// Reading arbitrary settings files: the reader raises only its documented
// errors and never reads past what it was given. The bytes are read from
// memory, the way a file's bytes reach the same reader.
#include "corvid/Ini.h"
#include "traced/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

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
    corvid::CIni ini;
    try {
        ini.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const traced::runtime_error&) {
        // "ini file broken.": what was read before stays queryable.
    }
    LookUp(ini, L"iO3", L"OnlySpotScan");
    LookUp(ini, L"Lumo1", L"DryingTime");
    LookUp(ini, L"", L"ChartType");
    LookUp(ini, L"MediaKindID", L"");
    return 0;
}
