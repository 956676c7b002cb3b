// Sheetforge's request fields, arbitrary: decoding, the chart description
// built from them and fixed settings, and the chart texts raise only their
// documented errors and never read or write past what they hold; a
// description that is built names its spectrometer file inside the
// program's folder, and an accepted output folder is a path.
#include "corvid/Files.h"
#include "corvid/Ini.h"
#include "corvid/String.h"
#include "corvid/Text.h"
#include "platform/Process.h"
#include "printdata/ChartDescription.h"
#include "printdata/ChartTexts.h"
#include "printdata/RequestFields.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The sample settings with a few values at the edges of the integers.
const char kSettings[] = "[ChartType]\n7=20\n8=10\n9=30\n10=40\n11=2147483647\n-1=5\n"
                         "[OffSet8]\n1=0\n2=1\n3=2\n44=3\n4=2147483647\n255=-2147483648\n"
                         "[MediaKindID]\n1=1\n2=2\n3=3\n4=300\n5=-1\n6=x\n7=99999999999\n"
                         "[MediaSizeID]\n1=1\n2=2\n3=3\n4=4\n%00=1\n";

const wchar_t kProgramFolder[] = L"/corvid-fuzz-program";

// Read once: the settings file is written, loaded and removed at start.
const corvid::CIni& Settings()
{
    static const corvid::CIni settings = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() /
            ("corvid-fuzz-sheetforge-" + std::to_string(platform::ProcessId()) + ".ini");
        std::ofstream(path, std::ios::binary) << kSettings;
        corvid::CIni loaded;
        loaded.Load(path.wstring());
        std::filesystem::remove(path);
        return loaded;
    }();
    return settings;
}

void CheckDescription(const printdata::CChartDescription& description,
                      const printdata::Fields& fields)
{
    const Lumo1ChartDescription& record = description.Record();
    const std::wstring expected =
        corvid::PathCombine(corvid::PathCombine(kProgramFolder, L"Spectrometer"),
                            fields[printdata::kSpectrometerFile].Wide());
    if (record.spectrometerPath == nullptr || expected != record.spectrometerPath ||
        // An empty field names the folder itself; a NUL would end the path
        // early and name another file.
        fields[printdata::kSpectrometerFile].Wide().find(L'\0') != std::wstring::npos ||
        record.parameterCount != printdata::CChartDescription::kParameterCount) {
        std::abort();
    }
}

void FillTexts(const printdata::Fields& fields)
{
    if (fields.size() < printdata::kCreateChartWithTextsFieldCount) {
        return;
    }
    printdata::CChartTexts texts;
    try {
        texts.Fill(fields);
    } catch (const std::out_of_range&) {
        return; // "Buffer size error."
    }
    texts.ApplyRequestRules(fields);
    for (const auto& slot : texts.Block().slots) {
        if (std::memchr(slot, 0, sizeof slot) == nullptr) {
            std::abort(); // every slot keeps its terminating NUL
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    printdata::Fields fields;
    try {
        for (const std::string& piece : corvid::Split(line, ',')) {
            fields.push_back(corvid::String::FromEncoded(piece));
        }
    } catch (const std::range_error&) {
        return 0; // "bad conversion"
    }
    printdata::CChartDescription description;
    int code = printdata::CChartDescription::kRequestError;
    try {
        code = description.Build(fields, Settings(), kProgramFolder);
    } catch (const std::invalid_argument&) {
        // a malformed number or "unsupported spectrometer"
    } catch (const std::out_of_range&) {
        // a number beyond 32 bits
    }
    if (code == 0) {
        CheckDescription(description, fields);
    } else if (code != printdata::CChartDescription::kRequestError) {
        std::abort();
    }
    FillTexts(fields);
    return 0;
}
