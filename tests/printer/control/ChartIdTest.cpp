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

// Bytes received of a reply declaring length CID bytes: all of them, or
// missing of them fewer.
std::size_t Whole(std::size_t length, std::size_t missing = 0)
{
    return 15 + length - missing;
}

TEST(ChartIdReply, TakenOnlyWithItsHeadLengthSlotAndEveryByte)
{
    const CidBytes cid = Pattern(495);
    const std::string head = "@BDC PS\r\nhc:";
    const struct {
        const char* what;
        ReplyBuffer reply;
        std::size_t received;
        int slot;
        std::size_t taken; // 0: refused
    } cases[] = {
        {"one byte", ReadReply(head, 1, 1, cid), Whole(1), 1, 1},
        {"the longest", ReadReply(head, 495, 0, cid), Whole(495), 5, 495},
        {"slot 2 echoed", ReadReply(head, 10, 2, cid), Whole(10), 2, 10},
        {"more bytes than declared", ReadReply(head, 10, 1, cid), 512, 1, 10},
        {"last byte missing", ReadReply(head, 10, 1, cid), Whole(10, 1), 1, 0},
        {"only the head came", ReadReply(head, 10, 1, cid), 15, 1, 0},
        {"not even the slot byte", ReadReply(head, 10, 1, cid), 14, 1, 0},
        {"the longest cut short", ReadReply(head, 495, 1, cid), 400, 1, 0},
        {"nothing came", ReplyBuffer{}, 0, 0, 0},
        {"empty slot", ReadReply(head, 0, 1, cid), Whole(0), 1, 0},
        {"too long", ReadReply(head, 496, 1, cid), 512, 1, 0},
        {"other slot echoed", ReadReply(head, 10, 0, cid), Whole(10), 1, 0},
        {"other channel's name", ReadReply("@BDC PS\r\nHC:", 10, 1, cid), Whole(10), 1, 0},
        {"no marker", ReadReply("@BDC ST\r\nhc:", 10, 1, cid), Whole(10), 1, 0},
    };
    for (const auto& c : cases) {
        const auto taken = Sotal::CidOfReply(c.reply, c.received, "hc", c.slot);
        if (c.taken == 0) {
            EXPECT_FALSE(taken) << c.what;
        } else {
            ASSERT_TRUE(taken) << c.what;
            EXPECT_EQ(*taken, CidBytes(cid.begin(), cid.begin() + c.taken)) << c.what;
        }
    }
}

TEST(ChartIdReply, ReadBackHoldsDiffersOrCameCutShort)
{
    using Sotal::CidReadBack;
    const std::string head = "@BDC PS\r\nHC:";
    const CidBytes cid = Pattern(300);
    CidBytes last = cid;
    last[299] ^= 1;
    CidBytes first = cid;
    first[0] ^= 1;
    const CidBytes large = Pattern(497);
    const CidBytes larger = Pattern(498);
    const struct {
        const char* what;
        ReplyBuffer reply;
        std::size_t received;
        const CidBytes& expected;
        CidReadBack answer;
    } cases[] = {
        {"the bytes", ReadReply(head, 300, 1, cid), Whole(300), cid, CidReadBack::Holds},
        {"the last byte differs", ReadReply(head, 300, 1, last), Whole(300), cid,
         CidReadBack::Differs},
        {"another length", ReadReply(head, 299, 1, cid), Whole(299), cid, CidReadBack::Differs},
        {"another slot", ReadReply(head, 300, 0, cid), Whole(300), cid, CidReadBack::Differs},
        {"nothing came", ReplyBuffer{}, 0, cid, CidReadBack::Differs},
        {"the last byte missing", ReadReply(head, 300, 1, cid), Whole(300, 1), cid,
         CidReadBack::CutShort},
        {"only the head came", ReadReply(head, 300, 1, cid), 15, cid, CidReadBack::CutShort},
        {"cut short, and what came differs", ReadReply(head, 300, 1, first), 100, cid,
         CidReadBack::Differs},
        {"497 bytes fill the buffer", ReadReply(head, 497, 1, large), 512, large,
         CidReadBack::Holds},
        {"498 cannot be in it", ReadReply(head, 498, 1, larger), 512, larger,
         CidReadBack::CutShort},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sotal::CompareReadBack(c.reply, c.received, "HC", 1, c.expected), c.answer)
            << c.what;
    }
}

// Over SNMP the GetResponse around the reply takes its share of the 512
// bytes: with the default settings a 433-byte CID makes a response of
// exactly 512 bytes.
TEST(ChartIdReply, LargestCidReadWholeByChannel)
{
    const Sotal::ChannelSettings defaults;
    EXPECT_EQ(Sotal::LargestCidReadWhole(false, defaults), 497u);
    EXPECT_EQ(Sotal::LargestCidReadWhole(true, defaults), 433u);
    Sotal::ChannelSettings longer;
    longer.community = "a-community-of-20-ch";
    EXPECT_EQ(Sotal::LargestCidReadWhole(true, longer), 433u - 14u);
    EXPECT_EQ(Sotal::LargestCidReadWhole(false, longer), 497u);
    Sotal::ChannelSettings small;
    small.enterprise = 5; // one byte in the identifier instead of three
    EXPECT_EQ(Sotal::LargestCidReadWhole(true, small), 435u);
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
