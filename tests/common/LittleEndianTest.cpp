/*
 * Checks 16-bit and 32-bit little-endian reads over one shared five-byte array: first the values
 * at several offsets, then that a read passing the end of a narrowed view gives a false result.
 */
#include "corvid/LittleEndian.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using corvid::ReadLittleEndian16;
using corvid::ReadLittleEndian32;

const std::vector<std::uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0xFF};

TEST(LittleEndian, ReadsTheLowByteFirst)
{
    EXPECT_EQ(ReadLittleEndian16(kBytes), 0x0201);
    EXPECT_EQ(ReadLittleEndian32(kBytes), 0x04030201u);
    // Ends exactly at the last byte: 0x04 is low and 0xFF high.
    EXPECT_EQ(ReadLittleEndian16(kBytes, 3), 0xFF04);
    EXPECT_EQ(ReadLittleEndian32(kBytes, 1), 0xFF040302u);
    const std::vector<std::uint8_t> high = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadLittleEndian32(high), 0xFFFFFFFFu);
}

TEST(LittleEndian, BytesThatDidNotArriveGiveNothing)
{
    struct Case {
        std::size_t size;
        std::size_t offset;
    };
    // The largest offset plus 2 wraps round to 1, so a bounds check that adds before comparing
    // would accept it.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{5, 4}, Case{5, 5}, Case{5, 6},
                         Case{5, std::numeric_limits<std::size_t>::max()}}) {
        const std::span<const std::uint8_t> bytes(kBytes.data(), c.size);
        EXPECT_FALSE(ReadLittleEndian16(bytes, c.offset)) << c.size << " at " << c.offset;
    }
    // Sizes 3, 5 and 4 at offsets 0, 2 and 1 each leave three bytes, one too few.
    for (const Case c : {Case{3, 0}, Case{5, 2}, Case{5, 5}, Case{4, 1},
                         Case{5, std::numeric_limits<std::size_t>::max() - 1}}) {
        const std::span<const std::uint8_t> bytes(kBytes.data(), c.size);
        EXPECT_FALSE(ReadLittleEndian32(bytes, c.offset)) << c.size << " at " << c.offset;
    }
}

} // namespace
