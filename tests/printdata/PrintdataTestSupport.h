// Helpers of the print-data tests: scratch folders, files, request fields.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "printdata/RequestFields.h"

namespace printdata::test {

// A fresh folder, deleted with the object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder as the program's wide paths name it.
    std::wstring Wide() const;
    void Write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

Fields MakeFields(std::initializer_list<const wchar_t*> texts);

// A folder the build names, as the running program sees it (under Wine the
// Linux file system is drive Z:).
std::wstring ProgramPath(const char* buildPath);

// Sets or, with nullptr, removes an environment variable of this process.
void SetVariable(const char* name, const char* value);

} // namespace printdata::test
