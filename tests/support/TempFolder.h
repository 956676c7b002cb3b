// A fresh folder for one test, shared by every unit test program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvid::test {

// A new folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder as the wide text the programs' code takes.
    const std::wstring& Wide() const { return wide_; }
    // The wide path of a file in the folder.
    std::wstring File(const std::wstring& name) const;
    // The names of what the folder holds.
    std::vector<std::wstring> Names() const;
    // Writes a file of these bytes into the folder.
    void Write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
    std::wstring wide_;
};

} // namespace corvid::test
