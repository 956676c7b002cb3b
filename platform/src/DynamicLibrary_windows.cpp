/*
 * Maps the four library operations onto the Windows loader, passing module handles around as void*
 * so that callers need no Windows types.
 */
#include "DynamicLibraryOs.h"

#include <windows.h>

namespace platform::detail {

void* OpenLibrary(const std::wstring& fullPath, bool alteredSearchPath)
{
    // With the flag, dependencies are searched for in the library's own folder instead of the
    // program's, which requires an absolute path.
    const DWORD flags = alteredSearchPath ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    return reinterpret_cast<void*>(LoadLibraryExW(fullPath.c_str(), nullptr, flags));
}

void* OpenLibraryNarrow(const std::string& path)
{
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
}

void* FindSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

} // namespace platform::detail
