// A run-time loaded library, owned for the lifetime of the object.
#pragma once

#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    // Loads by full path (an empty path loads nothing). With
    // alteredSearchPath the library's own folder is searched first for the
    // libraries it depends on.
    explicit DynamicLibrary(const std::wstring& fullPath, bool alteredSearchPath = false);
    // Loads by a path or bare name in the system code page, searched the
    // system's way (LoadLibraryA); an empty path loads nothing.
    static DynamicLibrary FromSystemPath(const std::string& path);
    ~DynamicLibrary();

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    bool IsLoaded() const { return handle_ != nullptr; }
    // nullptr when the library is not loaded or lacks the export.
    void* Symbol(const char* name) const;
    void Release();

    template <typename Fn> Fn Function(const char* name) const
    {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    // Binds one export of a library's contract. Raises std::runtime_error
    // "<name> load error." when the library lacks it.
    template <typename Fn> void Resolve(const char* name, Fn& function) const
    {
        function = Function<Fn>(name);
        if (function == nullptr)
            RaiseMissingExport(name);
    }

private:
    [[noreturn]] static void RaiseMissingExport(const char* name);

    void* handle_ = nullptr;
};

} // namespace platform
