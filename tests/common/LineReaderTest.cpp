#include "corvid/LineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using Lines = std::vector<std::string>;

// Hands out its bytes in blocks of a fixed size, then the end (or an error).
class BlockSource : public corvid::IByteSource {
public:
    BlockSource(std::string bytes, std::size_t blockSize, long last = 0)
        : bytes_(std::move(bytes)), blockSize_(blockSize), last_(last)
    {
    }

    long Read(char* buffer, std::size_t size) override
    {
        ++reads;
        const std::size_t count = std::min({size, blockSize_, bytes_.size() - offset_});
        if (count == 0)
            return last_;
        std::memcpy(buffer, bytes_.data() + offset_, count);
        offset_ += count;
        return static_cast<long>(count);
    }

    int reads = 0;

private:
    std::string bytes_;
    std::size_t offset_ = 0;
    std::size_t blockSize_;
    long last_;
};

Lines ReadAll(corvid::IByteSource& source)
{
    corvid::LineReader reader(source);
    Lines lines;
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back(line);
    // The end stays the end.
    EXPECT_FALSE(reader.ReadLine(line));
    return lines;
}

TEST(LineReader, FramingIsTheSameHoweverTheBytesArrive)
{
    using namespace std::string_literals;
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"GetDryingTime\n", {"GetDryingTime"}},
        {"GetDryingTime\r\nExit\r\n", {"GetDryingTime", "Exit"}},
        {"\n\r\n\n", {"", "", ""}},
        {"last", {"last"}},
        {"a\nlast\r", {"a", "last\r"}},
        // Only the one CR right before the LF belongs to the line end.
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n", {"a\rb"}},
        // 0x1A is no end of input, NUL no end of line.
        {"x\x1Ay\n\x1A\nafter\n", {"x\x1Ay", "\x1A", "after"}},
        {"a\0b\n"s, {"a\0b"s}},
    };
    for (const auto& c : cases) {
        for (const std::size_t blockSize : {1, 2, 3, 7, 0x10000}) {
            BlockSource source(c.bytes, blockSize);
            EXPECT_EQ(ReadAll(source), c.lines) << c.bytes << " in blocks of " << blockSize;
        }
    }
}

TEST(LineReader, AReadErrorEndsTheInputAfterWhatCameBefore)
{
    BlockSource source("one\ntwo", 3, -1);
    EXPECT_EQ(ReadAll(source), (Lines{"one", "two"}));
}

// A line of many megabytes in small blocks: every block is read once and the
// line handed out whole, with the lines around it. (The reader searched its
// whole buffer after every block once: hours for this line.)
TEST(LineReader, AVeryLongLineCostsItsBytes)
{
    const std::size_t length = 64u << 20;
    std::string line(length, 'x');
    for (std::size_t i = 0; i < length; i += 4093)
        line[i] = '\r';
    const std::string bytes = "before\r\n" + line + "\r\nafter\n";
    const std::size_t blockSize = 4096;
    BlockSource source(bytes, blockSize);
    const Lines lines = ReadAll(source);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "before");
    EXPECT_TRUE(lines[1] == line) << "the long line differs";
    EXPECT_EQ(lines[2], "after");
    // Each block once, then the end (read once; the end stays the end).
    EXPECT_EQ(source.reads, static_cast<int>((bytes.size() + blockSize - 1) / blockSize) + 1);
}

} // namespace
