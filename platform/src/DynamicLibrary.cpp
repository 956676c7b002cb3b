// Ownership of a loaded library; the operating system's calls live in the
// _windows and _posix files.
#include "platform/DynamicLibrary.h"

#include "DynamicLibraryOs.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

DynamicLibrary::DynamicLibrary(const std::wstring& fullPath, bool alteredSearchPath)
    : handle_(fullPath.empty() ? nullptr : detail::OpenLibrary(fullPath, alteredSearchPath))
{
}

DynamicLibrary DynamicLibrary::FromSystemPath(const std::string& path)
{
    DynamicLibrary library;
    // An empty path leaves the handle null, the same state as a failed load.
    if (!path.empty())
        library.handle_ = detail::OpenLibraryNarrow(path);
    return library;
}

DynamicLibrary::~DynamicLibrary()
{
    Release();
}

// Emptying the source leaves one owner, so the library is closed once.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    // Without this test, moving an object onto itself would close its library and leave it empty.
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void* DynamicLibrary::Symbol(const char* name) const
{
    // Null stands both for a library that is not loaded and for a name that it lacks.
    return handle_ != nullptr ? detail::FindSymbol(handle_, name) : nullptr;
}

void DynamicLibrary::Release()
{
    if (handle_ != nullptr) {
        detail::CloseLibrary(handle_);
        // Cleared so that a further Release does nothing.
        handle_ = nullptr;
    }
}

void DynamicLibrary::RaiseMissingExport(const char* name)
{
    // For "Foo" the message reads "Foo load error."
    throw std::runtime_error(std::string(name) + " load error.");
}

} // namespace platform
