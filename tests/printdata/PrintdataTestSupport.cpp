#include "PrintdataTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "platform/Process.h"

namespace printdata::test {

ScratchFolder::ScratchFolder()
{
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("printdata-test-" + std::to_string(platform::ProcessId()) + "-" +
             std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::wstring ScratchFolder::Wide() const
{
    return path_.wstring();
}

void ScratchFolder::Write(const std::string& name, const std::string& content) const
{
    std::ofstream(path_ / name, std::ios::binary) << content;
}

Fields MakeFields(std::initializer_list<const wchar_t*> texts)
{
    Fields fields;
    for (const wchar_t* text : texts) {
        fields.emplace_back(text);
    }
    return fields;
}

std::wstring ProgramPath(const char* buildPath)
{
    std::wstring path(buildPath, buildPath + std::char_traits<char>::length(buildPath));
#if defined(_WIN32)
    if (!path.empty() && path[0] == L'/') {
        for (wchar_t& ch : path) {
            ch = ch == L'/' ? L'\\' : ch;
        }
        path = L"Z:" + path;
    }
#endif
    return path;
}

void SetVariable(const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv((std::string(name) + "=" + (value ? value : "")).c_str());
#else
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

} // namespace printdata::test
