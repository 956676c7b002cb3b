#include "status/StatusReply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Sotal::StatusReply;

// A block of these fields, its length in front.
Bytes Block(const Bytes& fields)
{
    Bytes block(fields.size() + 2);
    block[0] = static_cast<std::uint8_t>(fields.size() & 0xFF);
    block[1] = static_cast<std::uint8_t>(fields.size() >> 8);
    std::copy(fields.begin(), fields.end(), block.begin() + 2);
    return block;
}

struct Reply {
    explicit Reply(const Bytes& block) { stored = reply.Store(block.data(), block.size()); }
    StatusReply reply;
    bool stored;
};

TEST(StatusReply, ReadinessAndInkTypesOfSmallBlocks)
{
    const struct {
        Bytes block;
        bool ready;
        int blackInk;
        int fromInkInformation;
    } cases[] = {
        {Block({0x01, 0x01, 0x04}), true, -1, -1},
        {Block({0x02, 0x01, 0x00, 0x01, 0x01, 0x03}), false, -1, -1},
        // Ink information: entries of 3 bytes, the third entry starts 0x31.
        {Block({0x0F, 0x0A, 0x03, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33}), false,
         0x31, 0x31},
        // n = 9 < 3b + 1: no third entry.
        {Block({0x0F, 0x09, 0x03, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32}), false, -1, -1},
        // The black ink field wins over the ink information.
        {Block({0x27, 0x01, 0x02, 0x0F, 0x04, 0x01, 0x11, 0x21, 0x31, 0x01, 0x01, 0x04}), true, 2,
         0x31},
        // Entries of no bytes name no ink; a field without data bytes tells
        // nothing.
        {Block({0x0F, 0x01, 0x00, 0x27, 0x00, 0x01, 0x00}), false, -1, -1},
    };
    for (const auto& c : cases) {
        Reply r(c.block);
        ASSERT_TRUE(r.stored);
        EXPECT_EQ(r.reply.IsStatusReady(), c.ready);
        EXPECT_EQ(r.reply.GetBlackInkType(), c.blackInk);
        EXPECT_EQ(r.reply.GetBlackInkTypeFromInkInformation(), c.fromInkInformation);
    }
}

TEST(StatusReply, LogsTheStatusAndInkAsTheHostReadsThem)
{
    Reply r(Block({0x01, 0x01, 0x04}));
    testing::internal::CaptureStderr();
    r.reply.IsStatusReady();
    r.reply.GetBlackInkType();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\tprinter status:4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("StatusReply::GetBlackInkType:"), std::string::npos) << log;
    EXPECT_NE(log.find("StatusReply::GetBlackInkTypeFromInkInformation:"), std::string::npos);
    EXPECT_NE(log.find("\tblack ink:ffffffffh(-1)\n"), std::string::npos) << log;

    Reply ink(Block({0x0F, 0x0A, 0x03, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33}));
    testing::internal::CaptureStderr();
    ink.reply.GetBlackInkTypeFromInkInformation();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\tblack ink:31h(49)\n"),
              std::string::npos);
}

TEST(StatusReply, FieldsMustLieWhollyInsideTheArea)
{
    // The last field claims 5 data bytes; the area holds 2 of them.
    Reply overrun(Block({0x02, 0x01, 0x07, 0x01, 0x05, 0x04, 0x04}));
    EXPECT_EQ(overrun.reply.FirstDataByte(0x02), 7);
    EXPECT_FALSE(overrun.reply.FindField({0x01}));
    EXPECT_FALSE(overrun.reply.IsStatusReady());

    // A length that claims more than was received: only what is there.
    Bytes cut = Block({0x01, 0x01, 0x04, 0x27, 0x03, 0x05});
    cut[0] = 0x40;
    Reply truncated(cut);
    ASSERT_TRUE(truncated.stored);
    EXPECT_TRUE(truncated.reply.IsStatusReady());
    EXPECT_EQ(truncated.reply.FirstDataByte(0x27), -1);

    // A lone id byte at the end is no field.
    Reply lone(Block({0x01, 0x01, 0x04, 0x27}));
    EXPECT_EQ(lone.reply.FirstDataByte(0x27), -1);
}

TEST(StatusReply, FirstFieldOfEitherIdAndItsBytes)
{
    Reply r(Block({0x40, 0x03, 'A', 'B', 'C', 0x1F, 0x01, 'Z'}));
    auto id = r.reply.FindField({0x1F, 0x40});
    ASSERT_TRUE(id);
    EXPECT_EQ(std::string(id->data, id->data + id->size), "ABC");
}

TEST(StatusReply, NoBlockAnswersNothingAndLogsNothing)
{
    StatusReply empty;
    const Bytes zeroLength{0x00, 0x00, 0x01, 0x01, 0x04};
    EXPECT_FALSE(empty.Store(zeroLength.data(), zeroLength.size()));
    const Bytes oneByte{0x03};
    EXPECT_FALSE(empty.Store(oneByte.data(), oneByte.size()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(empty.IsStatusReady());
    EXPECT_EQ(empty.GetBlackInkType(), -1);
    EXPECT_EQ(empty.GetBlackInkTypeFromInkInformation(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A newer read replaces the block; a failed one leaves none.
    Reply r(Block({0x01, 0x01, 0x04}));
    const Bytes newer = Block({0x01, 0x01, 0x03});
    r.reply.Store(newer.data(), newer.size());
    EXPECT_EQ(r.reply.FirstDataByte(0x01), 3);
    r.reply.Store(zeroLength.data(), zeroLength.size());
    EXPECT_FALSE(r.reply.HasBlock());
}

} // namespace
