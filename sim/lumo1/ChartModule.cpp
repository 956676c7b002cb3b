#include "ChartModule.h"

#include "platform/Utf8Encoding.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

namespace lumo1sim {

namespace {

struct ChartFamily {
    int rows;
    int columns;
};

// Chart types 10 to 49: the tens name the layout, the units a variant of it.
constexpr ChartFamily kFamilies[] = {{8, 12}, {12, 16}, {10, 14}, {6, 9}};
constexpr int kFirstChartType = 10;
constexpr int kLastChartType = 49;

// The media size id is the position in this table counted from 1, so the order matters: 1 is A4, 4
// is A5.
constexpr PageSize kPages[] = {
    {"A4", 595, 842}, {"Letter", 612, 792}, {"A3", 842, 1191}, {"A5", 420, 595}};

struct Media {
    unsigned char kind;
    const char* name;
    std::int32_t dryingTime; // seconds
};

// Searched by kind, as the kinds have gaps; the order is free.
constexpr Media kMedia[] = {
    {1, "glossy", 180}, {2, "matte", 60}, {3, "semi-gloss", 120}, {44, "canvas", 300}};

const Media* FindMedia(unsigned char kind)
{
    for (const Media& media : kMedia) {
        if (media.kind == kind) {
            return &media;
        }
    }
    return nullptr;
}

// Type 27 gives (27 - 10) / 10 = 1, the layout of 12 rows and 16 columns. The range 10 to 49 maps
// to 0 to 3, so a wider range needs more entries in kFamilies.
const ChartFamily& Family(std::int32_t chartType)
{
    return kFamilies[(chartType - kFirstChartType) / 10];
}

using platform::AppendUtf8;

std::string ToUtf8(const wchar_t* text)
{
    std::string out;
    for (; *text != L'\0'; ++text) {
        AppendUtf8(out, static_cast<std::uint32_t>(*text));
    }
    return out;
}

std::filesystem::path FilePath(const wchar_t* text)
{
#if defined(_WIN32)
    return std::filesystem::path(std::wstring(text));
#else
    // The standard conversion of wide text follows the locale, which may not
    // cover the path; file names here are UTF-8.
    return std::filesystem::path(ToUtf8(text));
#endif
}

// The first match wins, and value is left alone when there is none. A null entry ends the search
// as a failure, even if a later entry would match.
bool FindParameter(const Lumo1ChartDescription& description, const char* name, unsigned char& value)
{
    for (std::uint32_t i = 0; i < description.parameterCount; ++i) {
        const Lumo1NamedParameter* parameter = description.parameters[i];
        if (parameter == nullptr) {
            return false;
        }
        // The comparison stops at the size of the name field, so a name that fills it without a
        // closing 0 byte can still match.
        if (std::strncmp(parameter->name, name, sizeof parameter->name) == 0) {
            value = parameter->value;
            return true;
        }
    }
    return false;
}

// A data set folder of the chart library holds its charts; value 5 names the
// one to print (0 and below: none, the tint ramps are printed).
Lumo1Status ReadSharedChart(const wchar_t* folder, ChartModule& module)
{
    if (module.value5 <= 0) {
        return kStatusOk;
    }
    try {
        auto chart = std::make_shared<chartsheet::ChartSheet>(chartsheet::ChartSheet::Load(
            chartsheet::ChartSheet::PathIn(std::wstring(folder), module.value5)));
        if (!chart->Layout().Given()) {
            return kStatusUnreadableSpectrometerFile;
        }
        module.sharedChart = std::move(chart);
        return kStatusOk;
    } catch (const std::exception&) {
        return kStatusUnreadableSpectrometerFile;
    }
}

Lumo1Status ReadSpectrometerFile(const wchar_t* text, ChartModule& module)
{
    const std::filesystem::path path = FilePath(text);
    module.spectrometerPath = ToUtf8(text);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        return kStatusNoSpectrometerFile;
    }
    // The spectrometer may also be named by its data set folder, as the chart
    // library keeps them.
    if (std::filesystem::is_directory(path, error)) {
        const std::size_t slash = module.spectrometerPath.find_last_of("\\/");
        module.spectrometerName = "data set " + module.spectrometerPath.substr(slash + 1);
        return ReadSharedChart(text, module);
    }
    if (!std::filesystem::is_regular_file(path, error)) {
        return kStatusUnreadableSpectrometerFile;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return kStatusUnreadableSpectrometerFile;
    }
    std::string name;
    std::getline(file, name);
    if (!name.empty() && name.back() == '\r') {
        name.pop_back();
    }
    module.spectrometerName = name.substr(0, 64);
    return kStatusOk;
}

} // namespace

int ChartModule::PatchCount() const
{
    return sharedChart ? sharedChart->PatchCount() : Rows() * Columns();
}

int ChartModule::Rows() const
{
    return Family(chartType).rows;
}

int ChartModule::Columns() const
{
    return Family(chartType).columns;
}

PageSize ChartModule::Page() const
{
    return kPages[mediaSizeId - 1];
}

const char* ChartModule::MediaName() const
{
    return FindMedia(mediaKind)->name;
}

std::int32_t ChartModule::DryingTime() const
{
    return FindMedia(mediaKind)->dryingTime;
}

Lumo1Status ReadDescription(const Lumo1ChartDescription& description, ChartModule& module)
{
    // With exactly two parameters and both names required below, each must occur once: a repeated
    // "MIm2" leaves no room for "MIm3" and is a bad argument.
    if (description.parameterCount != 2 || description.parameters == nullptr ||
        description.spectrometerPath == nullptr) {
        return kStatusBadArgument;
    }
    if (!FindParameter(description, "MIm2", module.mediaKind) ||
        !FindParameter(description, "MIm3", module.mediaSizeId)) {
        return kStatusBadArgument;
    }
    // Copied before the range checks, so the module also holds the values that are refused.
    module.deviceKind = description.deviceKind;
    module.chartType = description.chartType;
    module.spectrometerKey = description.spectrometerKey;
    module.value5 = description.value5;
    module.mediaSize = description.mediaSize;
    if (module.deviceKind < 1 || module.deviceKind > 9) {
        return kStatusUnknownDevice;
    }
    if (module.chartType < kFirstChartType || module.chartType > kLastChartType) {
        return kStatusUnknownChartType;
    }
    // The file comes before the media checks, so a missing file is reported even when the media
    // kind is unknown too.
    const Lumo1Status status = ReadSpectrometerFile(description.spectrometerPath, module);
    if (status != kStatusOk) {
        return status;
    }
    // MediaName and DryingTime dereference the result of this same search, so an unknown kind must
    // stop here.
    if (FindMedia(module.mediaKind) == nullptr) {
        return kStatusUnknownMediaKind;
    }
    // Page indexes kPages with the id minus 1; an id of 0 would fall before the table.
    if (module.mediaSizeId < 1 || module.mediaSizeId > std::size(kPages)) {
        return kStatusUnknownMediaSize;
    }
    return kStatusOk;
}

std::string Describe(const ChartModule& module)
{
    // The labels take 70 characters, five 32-bit numbers at most 11 each and two bytes at most 3
    // each, 131 in all. The path has no such limit and is therefore appended outside the buffer.
    char numbers[200];
    std::snprintf(numbers, sizeof numbers,
                  "deviceKind=%d chartType=%d spectrometerKey=%d value5=%d mediaSize=%d MIm2=%u "
                  "MIm3=%u",
                  static_cast<int>(module.deviceKind), static_cast<int>(module.chartType),
                  static_cast<int>(module.spectrometerKey), static_cast<int>(module.value5),
                  static_cast<int>(module.mediaSize), module.mediaKind, module.mediaSizeId);
    return std::string(numbers) + " path=" + module.spectrometerPath;
}

} // namespace lumo1sim
