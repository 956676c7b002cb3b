#include "spool/SotalFileIn.h"

namespace Sotal {

bool SotalFileIn::Open(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    stream_ = std::make_unique<std::ifstream>(path.c_str(), std::ios::in | std::ios::binary);
    if (!stream_->is_open()) {
        stream_.reset();
        return false;
    }
    // Measuring also leaves the position at the start, ready for the first Read.
    sizeWhenOpened_ = GetSize();
    return true;
}

bool SotalFileIn::Read(char* buffer, std::size_t count)
{
    if (!stream_) {
        return false;
    }
    stream_->read(buffer, static_cast<std::streamsize>(count));
    // The end of the file sets only eof and fail; a read the system refused
    // sets bad, and is not an end.
    return !stream_->bad();
}

std::size_t SotalFileIn::GetReadCount() const
{
    return stream_ ? static_cast<std::size_t>(stream_->gcount()) : 0;
}

bool SotalFileIn::IsOpen() const
{
    return stream_ && stream_->is_open();
}

void SotalFileIn::Close()
{
    if (IsOpen()) {
        stream_->close();
    }
}

std::int64_t SotalFileIn::GetSize()
{
    if (!IsOpen()) {
        return 0;
    }
    stream_->seekg(0, std::ios::end);
    const std::int64_t end = stream_->tellg();
    stream_->clear();
    stream_->seekg(0, std::ios::beg);
    const std::int64_t start = stream_->tellg();
    return end - start;
}

void SotalFileIn::Seek(std::int64_t position)
{
    if (IsOpen()) {
        // A read past the end leaves failure flags that would make seekg do nothing.
        stream_->clear();
        stream_->seekg(position, std::ios::beg);
    }
}

std::int64_t SotalFileIn::Tell()
{
    return IsOpen() ? static_cast<std::int64_t>(stream_->tellg()) : 0;
}

} // namespace Sotal
