#include "corvid/LineReader.h"

#include "platform/StandardInput.h"

#include <algorithm>
#include <cstring>

namespace corvid {

namespace {

// The most a Windows read of standard input delivers at once.
constexpr std::size_t kBlockSize = 0x10000;
constexpr std::size_t kLargeBuffer = 16 * kBlockSize;

class StandardInputBytes : public IByteSource {
public:
    long Read(char* buffer, std::size_t size) override
    {
        return platform::ReadStandardInput(buffer, size);
    }
};

} // namespace

bool LineReader::ReadLine(std::string& line)
{
    for (;;) {
        const void* found = std::memchr(buffer_.data() + scanned_, '\n', end_ - scanned_);
        if (found) {
            const std::size_t lineEnd = static_cast<const char*>(found) - buffer_.data();
            std::size_t stop = lineEnd;
            if (stop > start_ && buffer_[stop - 1] == '\r')
                --stop;
            line.assign(buffer_, start_, stop - start_);
            start_ = scanned_ = lineEnd + 1;
            return true;
        }
        scanned_ = end_;
        if (ended_) {
            if (start_ == end_)
                return false;
            line.assign(buffer_, start_, end_ - start_);
            start_ = scanned_ = end_;
            return true;
        }
        Fill();
    }
}

void LineReader::Fill()
{
    // What is kept is the start of one line: lines handed out are dropped
    // once, before a read, so no byte is moved twice.
    if (start_ > 0) {
        std::memmove(&buffer_[0], buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        scanned_ -= start_;
        start_ = 0;
    }
    // A long line's room is given back once it is handed out.
    if (end_ < kBlockSize && buffer_.size() > kLargeBuffer) {
        buffer_.resize(kBlockSize);
        buffer_.shrink_to_fit();
    }
    // The buffer grows geometrically: a block is read into room already
    // there, not cleared for each read.
    if (buffer_.size() - end_ < kBlockSize)
        buffer_.resize(std::max(2 * buffer_.size(), end_ + kBlockSize));
    const long got = source_.Read(&buffer_[end_], kBlockSize);
    if (got > 0)
        end_ += static_cast<std::size_t>(got);
    else
        ended_ = true;
}

LineReader& StandardInputLines()
{
    static auto* const bytes = new StandardInputBytes();
    static auto* const lines = new LineReader(*bytes);
    return *lines;
}

} // namespace corvid
