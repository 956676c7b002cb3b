// A reader of one print file, opened in byte mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace Sotal {

class SotalFileIn {
public:
    SotalFileIn() = default;
    virtual ~SotalFileIn() = default;
    SotalFileIn(const SotalFileIn&) = delete;
    SotalFileIn& operator=(const SotalFileIn&) = delete;

    // path in the system code page. An empty path opens nothing.
    virtual bool Open(const std::string& path);
    // False without a stream or when the system fails the read (the end of
    // the file is no failure).
    virtual bool Read(char* buffer, std::size_t count);
    // Bytes delivered by the last Read.
    virtual std::size_t GetReadCount() const;
    virtual bool IsOpen() const;
    virtual void Close();
    // Size of the file now, the position left at the start.
    virtual std::int64_t GetSize();
    virtual void Seek(std::int64_t position);
    virtual std::int64_t Tell();

    std::int64_t SizeWhenOpened() const { return sizeWhenOpened_; }

private:
    std::int64_t sizeWhenOpened_ = 0;
    std::unique_ptr<std::ifstream> stream_;
};

} // namespace Sotal
