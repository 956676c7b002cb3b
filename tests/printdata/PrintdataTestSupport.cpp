#include "PrintdataTestSupport.h"

#include <cstdlib>
#include <fstream>


namespace printdata::test {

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
