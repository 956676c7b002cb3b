/*
 * Sends the process's standard output, and standard error if asked, into a file and hands the text
 * back, and gives tests raw file access, environment variables and a limit on file size. A capture
 * swaps the descriptors themselves, so it also catches output that bypasses the C++ streams;
 * Finish, or else the destructor, puts them back. Descriptors, variables and the limit belong to
 * the whole process, so overlapping uses must be undone in reverse order.
 */
#include "Helpers.h"

#include "platform/FilePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#define CORVID_DUP _dup
#define CORVID_DUP2 _dup2
#define CORVID_CLOSE _close
#define CORVID_FILENO _fileno
#else
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#define CORVID_DUP dup
#define CORVID_DUP2 dup2
#define CORVID_CLOSE close
#define CORVID_FILENO fileno
#endif

namespace corvid::test {

CombinedOutput::CombinedOutput(const std::filesystem::path& file, bool withStandardError)
    : file_(file)
{
    // Text still buffered belongs to the old target; without the flush it would end up in the
    // file.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    sink_ = std::fopen(file.string().c_str(), "w+b");
    if (sink_ == nullptr) {
        throw std::runtime_error("cannot create " + file.string());
    }
    // The copy must be taken first, because dup2 closes what descriptor 1 refers to.
    savedOut_ = CORVID_DUP(1);
    CORVID_DUP2(CORVID_FILENO(sink_), 1);
    if (withStandardError) {
        savedErr_ = CORVID_DUP(2);
        // Both descriptors share one open file and its offset, so the two outputs append to each
        // other and don't overwrite.
        CORVID_DUP2(CORVID_FILENO(sink_), 2);
    }
}

CombinedOutput::~CombinedOutput()
{
    Restore();
}

void CombinedOutput::Restore()
{
    // A null sink_ means already restored, so the destructor may follow Finish.
    if (sink_ == nullptr) {
        return;
    }
    // Flushed while the descriptors still lead to the file, or the last output would miss it.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    CORVID_DUP2(savedOut_, 1);
    CORVID_CLOSE(savedOut_);
    if (savedErr_ != -1) {
        CORVID_DUP2(savedErr_, 2);
        CORVID_CLOSE(savedErr_);
    }
    std::fclose(sink_);
    sink_ = nullptr;
}

std::string CombinedOutput::Finish()
{
    Restore();
    std::string text = ReadRaw(file_);
    // Drops every carriage return, so that expected texts need only \n.
    std::erase(text, '\r');
    return text;
}

void WriteRaw(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ReadRaw(const std::filesystem::path& path)
{
    // A file that can't be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CapturedOutput::CapturedOutput() : output_(folder_.Path() / "stdout.txt", false) {}

std::vector<std::string> CapturedOutput::Lines()
{
    const std::string text = output_.Finish();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without \n still counts, and a final \n adds no empty line: "a\n\nb\n" gives
        // "a", "" and "b".
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<unsigned char> ReadBytes(const std::wstring& path)
{
    const std::filesystem::path native = platform::NativePath(path);
    EXPECT_TRUE(std::filesystem::exists(native)) << native.string();
    const std::string bytes = ReadRaw(native);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes)
{
    WriteRaw(platform::NativePath(path), std::string(bytes.begin(), bytes.end()));
}

void SetVariable(const char* name, const char* value)
{
    const bool remove = value == nullptr || *value == '\0';
#if defined(_WIN32)
    // An empty value removes the variable on Windows.
    _putenv_s(name, remove ? "" : value);
#else
    // NOLINTBEGIN(concurrency-mt-unsafe): tests set the environment before the
    // code under test starts its threads.
    if (remove)
        unsetenv(name);
    else
        setenv(name, value, 1);
        // NOLINTEND(concurrency-mt-unsafe)
#endif
}

} // namespace corvid::test

namespace corvid::test {

#if defined(_WIN32)
bool FileSizeLimit::Supported()
{
    return false;
}

FileSizeLimit::FileSizeLimit(unsigned long) {}

FileSizeLimit::~FileSizeLimit() {}
#else
bool FileSizeLimit::Supported()
{
    return true;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with an error instead.
    savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The limit goes back before the signal handling, so no write meets the low limit with the
    // signal active.
    limit.rlim_cur = static_cast<rlim_t>(saved_);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedSignal_);
}
#endif

} // namespace corvid::test
