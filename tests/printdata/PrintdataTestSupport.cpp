/*
 * Builds inputs for the print-data tests: request fields from wide texts, and wide paths from
 * folder names fixed at build time.
 */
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
    // "/a/b" becomes "Z:\a\b"; a path that does not start with a slash is left alone.
    if (!path.empty() && path[0] == L'/') {
        for (wchar_t& ch : path) {
            ch = ch == L'/' ? L'\\' : ch;
        }
        path = L"Z:" + path;
    }
#endif
    return path;
}

} // namespace printdata::test
