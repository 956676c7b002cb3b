#include "corvid/LineReader.h"

#include "platform/StandardInput.h"

namespace corvid {

namespace {

// The most a Windows read of standard input delivers at once.
constexpr std::size_t kBlockSize = 0x10000;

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
        const std::size_t end = buffer_.find('\n', scanned_);
        if (end != std::string::npos) {
            std::size_t stop = end;
            if (stop > start_ && buffer_[stop - 1] == '\r')
                --stop;
            line.assign(buffer_, start_, stop - start_);
            start_ = scanned_ = end + 1;
            return true;
        }
        scanned_ = buffer_.size();
        if (ended_) {
            if (start_ == buffer_.size())
                return false;
            line.assign(buffer_, start_, std::string::npos);
            start_ = scanned_ = buffer_.size();
            return true;
        }
        Fill();
    }
}

void LineReader::Fill()
{
    // What is kept is the start of one line: lines handed out are dropped
    // once, before a read, so no byte is moved twice.
    buffer_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kBlockSize);
    const long got = source_.Read(&buffer_[kept], kBlockSize);
    buffer_.resize(got > 0 ? kept + static_cast<std::size_t>(got) : kept);
    if (got <= 0)
        ended_ = true;
}

LineReader& StandardInputLines()
{
    static auto* const bytes = new StandardInputBytes();
    static auto* const lines = new LineReader(*bytes);
    return *lines;
}

} // namespace corvid
