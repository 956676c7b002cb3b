// Narrow file streams opened by wide path, shared with other processes.
#pragma once

#include <fstream>
#include <string>

namespace corvid {

class ofstream : public std::ofstream {
public:
    ofstream() = default;
    ofstream(const std::wstring& path, std::ios_base::openmode mode = std::ios_base::out);
    void open(const std::wstring& path, std::ios_base::openmode mode = std::ios_base::out);
};

class ifstream : public std::ifstream {
public:
    ifstream() = default;
    ifstream(const std::wstring& path, std::ios_base::openmode mode = std::ios_base::in);
    void open(const std::wstring& path, std::ios_base::openmode mode = std::ios_base::in);
};

} // namespace corvid
