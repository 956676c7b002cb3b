#include "printdata/ChartDescription.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "corvid/Files.h"
#include "corvid/Integer.h"
#include "traced/Exceptions.h"

namespace printdata {

namespace {

const wchar_t kChartTypeSection[] = L"ChartType";
const wchar_t kOffset8Section[] = L"OffSet8";
const wchar_t kMediaKindSection[] = L"MediaKindID";
const wchar_t kMediaSizeSection[] = L"MediaSizeID";
const wchar_t kSpectrometerFolder[] = L"Spectrometer";
// Doubles as the default handed to GetInt, so a setting whose own value is -1 counts as missing
// too.
constexpr int kMissing = -1;

// Device kinds whose chart type depends on the media kind.
bool UsesMediaOffset(int deviceKind)
{
    return deviceKind == 8 || deviceKind == 9;
}

unsigned char LowByte(int value)
{
    return static_cast<unsigned char>(value & 0xFF);
}

} // namespace

CChartDescription::CChartDescription()
{
    // The library takes a list of pointers, not an array of records; the addresses stay fixed
    // because the object cannot be copied.
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        parameterList_[i] = &parameters_[i];
    }
}

int CChartDescription::Build(const Fields& fields, const corvid::CIni& settings,
                             const std::wstring& programFolder)
{
    // An empty file name hands the library the spectrometer folder itself,
    // which it may take; only a NUL, which would end the path early and name
    // another file, is refused.
    if (fields.size() < kDescriptionFieldCount ||
        fields[kSpectrometerFile].Wide().find(L'\0') != std::wstring::npos) {
        return kRequestError;
    }
    const int mediaKind = settings.GetInt(kMediaKindSection, fields[kMediaKind].Wide(), kMissing);
    const int mediaSizeId = settings.GetInt(kMediaSizeSection, fields[kMediaSize].Wide(), kMissing);
    if (mediaKind == kMissing || mediaSizeId == kMissing) {
        return kRequestError;
    }

    const int deviceKind = corvid::ToInt(fields[kDeviceKind].Wide());
    const int spectrometerKey = corvid::ToInt(fields[kSpectrometerKey].Wide());
    // The key is looked up as the number reads, so "007" finds "7".
    int chartType = settings.GetInt(kChartTypeSection, std::to_wstring(spectrometerKey), kMissing);
    if (chartType < 0) {
        throw traced::invalid_argument("unsupported spectrometer");
    }
    if (UsesMediaOffset(deviceKind)) {
        const int offset = settings.GetInt(kOffset8Section, std::to_wstring(LowByte(mediaKind)), 0);
        // Wraps like the 32-bit sum it is rather than overflowing.
        chartType = static_cast<std::int32_t>(static_cast<std::uint32_t>(chartType) +
                                              static_cast<std::uint32_t>(offset));
    }
    const int value5 = corvid::ToInt(fields[kValue5].Wide());
    const int mediaSize = corvid::ToInt(fields[kMediaSize].Wide());

    record_.deviceKind = deviceKind;
    record_.spectrometerKey = spectrometerKey;
    record_.chartType = chartType;
    record_.value5 = value5;
    record_.mediaSize = mediaSize;
    SetParameter(parameters_[0], "MIm2", mediaKind);
    SetParameter(parameters_[1], "MIm3", mediaSizeId);
    record_.parameterCount = kParameterCount;
    record_.parameters = parameterList_;
    spectrometerPath_ = corvid::PathCombine(corvid::PathCombine(programFolder, kSpectrometerFolder),
                                            fields[kSpectrometerFile].Wide());
    record_.spectrometerPath = spectrometerPath_.c_str();
    return 0;
}

void CChartDescription::SetParameter(Lumo1NamedParameter& parameter, const char* name, int value)
{
    std::memset(parameter.name, 0, sizeof parameter.name);
    // A name as long as the field fills it without a terminating zero; a longer one is cut.
    std::memcpy(parameter.name, name, std::min(std::strlen(name), sizeof parameter.name));
    // The parameter holds one byte, so 300 is stored as 44.
    parameter.value = LowByte(value);
}

} // namespace printdata
