// Request lines read from raw bytes, the same in every program and on every
// platform: a line ends at LF, a CR right before the LF is dropped, every
// other byte (0x1A and NUL included) is part of the line, and a last line
// without a line end still counts.
#pragma once

#include <cstddef>
#include <string>

namespace corvid {

class IByteSource {
public:
    virtual ~IByteSource() = default;
    // Up to size bytes into buffer; 0 at the end of the input, below 0 on an
    // error (which ends the input too).
    virtual long Read(char* buffer, std::size_t size) = 0;
};

class LineReader {
public:
    explicit LineReader(IByteSource& source) : source_(source) {}

    // The next line without its line end; false at the end of the input.
    // Each byte is searched once, however long the line: a line of many
    // blocks costs what its bytes cost.
    bool ReadLine(std::string& line);

private:
    void Fill();

    IByteSource& source_;
    std::string buffer_;      // room for reads; bytes up to end_ hold input
    std::size_t end_ = 0;     // end of the input read so far
    std::size_t start_ = 0;   // first byte not yet handed out
    std::size_t scanned_ = 0; // bytes before this hold no LF after start_
    bool ended_ = false;
};

// Standard input as lines, read below the C runtime's streams: binary on
// every platform, and a thread waiting in its read holds no runtime lock, so
// the process can still end meanwhile. Never destroyed, for the same reason.
LineReader& StandardInputLines();

} // namespace corvid
