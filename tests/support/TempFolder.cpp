/*
 * Gives each object a fresh folder under the system's temporary directory and deletes it with its
 * contents at the end. The path is kept in native and wide form, the latter for building file
 * names.
 */
#include "TempFolder.h"

#include "corvid/Files.h"
#include "corvid/Utf8.h"
#include "platform/Process.h"

#include <atomic>
#include <fstream>

namespace corvid::test {
namespace {

std::wstring WideOf(const std::filesystem::path& path)
{
#if defined(_WIN32)
    return path.wstring();
#else
    return Utf8ToWide(path.string());
#endif
}

} // namespace

TempFolder::TempFolder()
{
    static std::atomic<int> counter{0};
    // The process number separates programs running at once, the counter the folders within one.
    path_ =
        std::filesystem::temp_directory_path() /
        ("corvid-test-" + std::to_string(platform::ProcessId()) + "-" + std::to_string(counter++));
    // An earlier process with the same number may have left its folder behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    wide_ = WideOf(path_);
}

TempFolder::~TempFolder()
{
    // With an error code the removal reports failure instead of throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::wstring TempFolder::File(const std::wstring& name) const
{
    return PathCombine(wide_, name);
}

std::vector<std::wstring> TempFolder::Names() const
{
    std::vector<std::wstring> names;
    // The directory is listed in no particular order, so callers that compare names must sort
    // them.
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(WideOf(entry.path().filename()));
    return names;
}

void TempFolder::Write(const std::string& name, const std::string& content) const
{
    std::ofstream(path_ / name, std::ios::binary) << content;
}

} // namespace corvid::test
