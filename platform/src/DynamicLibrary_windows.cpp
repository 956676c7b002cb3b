#include "platform/DynamicLibrary.h"

#include <windows.h>

#include <utility>

namespace platform {

DynamicLibrary::DynamicLibrary(const std::wstring& fullPath, bool alteredSearchPath)
{
    const DWORD flags = alteredSearchPath ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    handle_ = reinterpret_cast<void*>(LoadLibraryExW(fullPath.c_str(), nullptr, flags));
}

DynamicLibrary::~DynamicLibrary()
{
    Release();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void* DynamicLibrary::Symbol(const char* name) const
{
    if (handle_ == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Release()
{
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

} // namespace platform
