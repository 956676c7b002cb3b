// Helpers shared by the common library's tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "TempFolder.h"

namespace corvid::test {

// Sends standard output and standard error, at the level of the runtime's file
// descriptors, into one file, so that their relative order survives. Restored
// by Finish or the destructor.
class CombinedOutput {
public:
    explicit CombinedOutput(const std::filesystem::path& file);
    ~CombinedOutput();
    CombinedOutput(const CombinedOutput&) = delete;
    CombinedOutput& operator=(const CombinedOutput&) = delete;

    // Restores both streams and answers what was written, without CRs.
    std::string Finish();

private:
    void Restore();

    std::filesystem::path file_;
    std::FILE* sink_ = nullptr;
    int savedOut_ = -1;
    int savedErr_ = -1;
};

// Writes bytes to a path given in the system's own form (independent of the
// library under test).
void WriteRaw(const std::filesystem::path& path, const std::string& bytes);
std::string ReadRaw(const std::filesystem::path& path);

} // namespace corvid::test
