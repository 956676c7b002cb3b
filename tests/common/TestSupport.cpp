/*
 * Captures what a test prints by pointing descriptors 1 and 2 at a file, and reads and writes
 * files as raw bytes. The constructor keeps duplicates of the original descriptors, Restore puts
 * them back, and Finish restores before it reads the file.
 */
#include "TestSupport.h"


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
#include <unistd.h>
#define CORVID_DUP dup
#define CORVID_DUP2 dup2
#define CORVID_CLOSE close
#define CORVID_FILENO fileno
#endif

namespace corvid::test {

CombinedOutput::CombinedOutput(const std::filesystem::path& file) : file_(file)
{
    // Text buffered before the capture has to leave now, or it would end up in the file.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    sink_ = std::fopen(file.string().c_str(), "w+b");
    if (sink_ == nullptr) {
        throw std::runtime_error("cannot create " + file.string());
    }
    savedOut_ = CORVID_DUP(1);
    savedErr_ = CORVID_DUP(2);
    CORVID_DUP2(CORVID_FILENO(sink_), 1);
    CORVID_DUP2(CORVID_FILENO(sink_), 2);
}

CombinedOutput::~CombinedOutput()
{
    Restore();
}

void CombinedOutput::Restore()
{
    // The null sink marks the capture as ended, so the destructor does nothing after Finish.
    if (sink_ == nullptr) {
        return;
    }
    // Flushed while descriptors 1 and 2 still lead to the file, so buffered output is not lost
    // from the capture.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    CORVID_DUP2(savedOut_, 1);
    CORVID_DUP2(savedErr_, 2);
    CORVID_CLOSE(savedOut_);
    CORVID_CLOSE(savedErr_);
    std::fclose(sink_);
    sink_ = nullptr;
}

std::string CombinedOutput::Finish()
{
    Restore();
    std::string text = ReadRaw(file_);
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
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace corvid::test
