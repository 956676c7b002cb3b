#include "DynamicLibraryOs.h"
#include "platform/Utf8Encoding.h"

#include <dlfcn.h>

namespace platform::detail {

// dlopen already resolves a library's dependencies through its own rpath;
// there is no search-path switch to make here.
void* OpenLibrary(const std::wstring& fullPath, bool /*alteredSearchPath*/)
{
    return dlopen(WideToUtf8(fullPath).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* OpenLibraryNarrow(const std::string& path)
{
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* handle, const char* name)
{
    return dlsym(handle, name);
}

void CloseLibrary(void* handle)
{
    dlclose(handle);
}

} // namespace platform::detail
