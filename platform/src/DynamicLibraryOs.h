// Internal: the operating system's side of DynamicLibrary.
#pragma once

#include <string>

namespace platform::detail {

// nullptr when the library cannot be loaded.
void* OpenLibrary(const std::wstring& fullPath, bool alteredSearchPath);
// The same for a path in the system code page; never called with "".
void* OpenLibraryNarrow(const std::string& path);
void* FindSymbol(void* handle, const char* name);
void CloseLibrary(void* handle);

} // namespace platform::detail
