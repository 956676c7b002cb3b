/*
 * Pins the bytes of the chart ID commands and the rules by which a reply is accepted, without a
 * printer or connection. A command is two name letters, a low length byte, a zero, 1 for a read or
 * 0 for a write, the slot, and for a write the data. ReadReply builds raw reply buffers from
 * Pattern bytes, which CidOfReply and ReplyCarriesCid then take or refuse. The last test checks
 * the date text made from a header.
 */
#include "control/ChartId.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Sotal::CidBytes;
using Sotal::ReplyBuffer;

CidBytes Pattern(std::size_t size)
{
    CidBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The value wraps at 256; as 7 is odd, it repeats only every 256 bytes, so data shifted by
        // a few bytes does not compare equal.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// The reply buffer after a read: head, length, slot echo, then the bytes
// (cut to the buffer, as a longer reply is).
ReplyBuffer ReadReply(const std::string& head, std::size_t length, std::uint8_t slot,
                      const CidBytes& cid)
{
    ReplyBuffer reply{};
    CidBytes bytes(head.begin(), head.end());
    bytes.push_back(static_cast<std::uint8_t>(length));
    bytes.push_back(static_cast<std::uint8_t>(length >> 8));
    bytes.push_back(slot);
    bytes.insert(bytes.end(), cid.begin(), cid.end());
    // With the 12-byte heads used here, 15 bytes precede the data, so 497 data bytes end at byte
    // 512 and the last of 498 is dropped.
    std::copy_n(bytes.begin(), std::min(bytes.size(), reply.size()), reply.begin());
    return reply;
}

TEST(ChartIdCommands, NameBySlotRulesAndLayout)
{
    EXPECT_EQ(Sotal::CidCommandName(true), "hc");
    EXPECT_EQ(Sotal::CidCommandName(false), "HC");
    const struct {
        int slot;
        std::uint8_t read;
        std::uint8_t write;
    } slots[] = {{1, 1, 1}, {2, 2, 0}, {0, 0, 0}, {5, 0, 0}, {-1, 0, 0}, {257, 0, 0}};
    // Reads keep slots 1 and 2, writes only slot 1; the other slots become 0. The low byte of 257
    // is 1, so its 0 shows that the whole number is tested.
    for (const auto& c : slots) {
        EXPECT_EQ(Sotal::CidReadCommand("hc", c.slot), CidBytes({'h', 'c', 2, 0, 1, c.read}))
            << c.slot;
        const CidBytes write = Sotal::CidWriteCommand("HC", c.slot, {0xAA});
        EXPECT_EQ(write, CidBytes({'H', 'C', 3, 0, 0, c.write, 0xAA})) << c.slot;
    }
    // The length counts in one byte: 300 + 2 is 0x2E, 506 + 2 is 0xFC.
    const CidBytes cid = Pattern(300);
    const CidBytes write = Sotal::CidWriteCommand("hc", 1, cid);
    ASSERT_EQ(write.size(), 306u);
    EXPECT_EQ(write[2], 0x2E);
    EXPECT_TRUE(std::equal(cid.begin(), cid.end(), write.begin() + 6));
    EXPECT_EQ(Sotal::CidWriteCommand("hc", 1, Pattern(506))[2], 0xFC);
}

TEST(ChartIdReply, TakenOnlyWithItsHeadLengthAndSlot)
{
    const CidBytes cid = Pattern(495);
    const std::string head = "@BDC PS\r\nhc:";
    // Slot 5 is asked for as slot 0, so an echoed 0 is accepted. A length of 496 is refused
    // although 15 + 496 bytes would fit the buffer.
    const struct {
        const char* what;
        ReplyBuffer reply;
        int slot;
        std::size_t taken; // 0: refused
    } cases[] = {
        {"one byte", ReadReply(head, 1, 1, cid), 1, 1},
        {"the longest", ReadReply(head, 495, 0, cid), 5, 495},
        {"slot 2 echoed", ReadReply(head, 10, 2, cid), 2, 10},
        {"nothing came", ReplyBuffer{}, 0, 0},
        {"empty slot", ReadReply(head, 0, 1, cid), 1, 0},
        {"too long", ReadReply(head, 496, 1, cid), 1, 0},
        {"other slot echoed", ReadReply(head, 10, 0, cid), 1, 0},
        {"other channel's name", ReadReply("@BDC PS\r\nHC:", 10, 1, cid), 1, 0},
        {"no marker", ReadReply("@BDC ST\r\nhc:", 10, 1, cid), 1, 0},
    };
    for (const auto& c : cases) {
        const auto taken = Sotal::CidOfReply(c.reply, "hc", c.slot);
        if (c.taken == 0) {
            EXPECT_FALSE(taken) << c.what;
        } else {
            ASSERT_TRUE(taken) << c.what;
            EXPECT_EQ(*taken, CidBytes(cid.begin(), cid.begin() + c.taken)) << c.what;
        }
    }
}

TEST(ChartIdReply, CarriesExactlyTheExpectedBytesWithinTheBuffer)
{
    const std::string head = "@BDC PS\r\nHC:";
    const CidBytes cid = Pattern(300);
    EXPECT_TRUE(Sotal::ReplyCarriesCid(ReadReply(head, 300, 1, cid), "HC", 1, cid));
    CidBytes other = cid;
    // Only the last byte differs, so the comparison must reach the end of the data.
    other[299] ^= 1;
    EXPECT_FALSE(Sotal::ReplyCarriesCid(ReadReply(head, 300, 1, other), "HC", 1, cid));
    EXPECT_FALSE(Sotal::ReplyCarriesCid(ReadReply(head, 299, 1, cid), "HC", 1, cid));
    EXPECT_FALSE(Sotal::ReplyCarriesCid(ReadReply(head, 300, 0, cid), "HC", 1, cid));
    EXPECT_FALSE(Sotal::ReplyCarriesCid(ReplyBuffer{}, "HC", 1, cid));
    // 497 bytes fill the buffer to its end; 498 and more cannot be in it.
    for (std::size_t size : {497u, 498u, 506u}) {
        const CidBytes large = Pattern(size);
        EXPECT_EQ(Sotal::ReplyCarriesCid(ReadReply(head, size, 1, large), "HC", 1, large),
                  size == 497)
            << size;
    }
}

TEST(ChartIdDate, HeaderTimeAsText)
{
    tesk1::CidHeader header{};
    header.year = 2026;
    header.month = 3;
    header.day = 9;
    header.hour = 7;
    header.minute = 5;
    header.second = 0;
    EXPECT_EQ(Sotal::CidDateText(header), "2026/03/09 07:05:00 GMT");
    // Short fields are padded with zeros, 12 to 0012, while 123 is wider than two digits and is
    // printed whole.
    header.year = 12;
    header.month = 123;
    EXPECT_EQ(Sotal::CidDateText(header), "0012/123/09 07:05:00 GMT");
}

} // namespace
