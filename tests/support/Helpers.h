// Helpers every unit test program may use: output capture, raw file reading
// and writing (independent of the library under test), the environment.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace corvid::test {

// Sends standard output (and, with the error stream, standard error) at the
// level of the runtime's file descriptors into one file, so that their
// relative order survives. Restored by Finish or the destructor.
class CombinedOutput {
public:
    explicit CombinedOutput(const std::filesystem::path& file, bool withStandardError = true);
    ~CombinedOutput();
    CombinedOutput(const CombinedOutput&) = delete;
    CombinedOutput& operator=(const CombinedOutput&) = delete;

    // Restores the streams and answers what was written, without CRs.
    std::string Finish();

private:
    void Restore();

    std::filesystem::path file_;
    std::FILE* sink_ = nullptr;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// The lines written to standard output while it lives.
class CapturedOutput {
public:
    CapturedOutput();
    std::vector<std::string> Lines();

private:
    TempFolder folder_;
    CombinedOutput output_;
};

// Writes bytes to a path given in the system's own form.
void WriteRaw(const std::filesystem::path& path, const std::string& bytes);
// Empty for a file that cannot be read.
std::string ReadRaw(const std::filesystem::path& path);
// The same for the wide paths the programs' code takes; ReadBytes fails the
// test when the file is missing.
std::vector<unsigned char> ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes);

// Sets a variable of this process's environment; nullptr or an empty value
// removes it.
void SetVariable(const char* name, const char* value);

// While it lives, files of this process may grow to the limit and no
// further, as on a disk that is full: a write beyond it fails instead of
// raising SIGXFSZ. Only where the system has such a limit (Supported); the
// host tests fill the disk of the Windows build.
class FileSizeLimit {
public:
    static bool Supported();
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long saved_ = 0;
    void (*savedSignal_)(int) = nullptr;
};

} // namespace corvid::test
