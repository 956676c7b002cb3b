#include "printdata/OutputFile.h"

#include "corvid/Files.h"
#include "platform/FilePath.h"
#include "platform/NewFile.h"

#include <filesystem>
#include <system_error>

namespace printdata {

namespace {

// Names tried before the folder counts as full: far more charts than a
// program makes in a second, and few enough that a folder of leftovers
// cannot hold a request for long.
constexpr int kNamesTried = 1000;

std::wstring ChartPath(const std::wstring& folder, std::int64_t number)
{
    return corvid::PathCombine(folder, L"chart" + std::to_wstring(number) + L".prn");
}

} // namespace

OutputFile ReserveOutputFile(const std::wstring& folder, std::int64_t seconds)
{
    OutputFile file;
    for (int tried = 0; tried < kNamesTried; ++tried) {
        file.path = ChartPath(folder, seconds + tried);
        switch (platform::CreateNewFile(file.path)) {
        case platform::NewFileResult::Created:
            file.reserved = true;
            return file;
        case platform::NewFileResult::Failed:
            file.path = ChartPath(folder, seconds);
            return file;
        case platform::NewFileResult::Exists:
            break;
        }
    }
    file.free = false;
    return file;
}

void ReleaseOutputFile(const OutputFile& file)
{
    if (file.reserved) {
        std::error_code error;
        std::filesystem::remove(platform::NativePath(file.path), error);
    }
}

} // namespace printdata
