#include "orvel/ReplyDecoders.h"

#include "FakeIoLibrary.h"
#include "orvel/Status.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ORVEL;
using orveltest::Reply;

TEST(ReplyDecoders, StatusWordAcceptsOnlyItsOwnFrame)
{
    struct Case {
        const char* name;
        Bytes reply;
        int status;
        std::string word;
    };
    // In the huge length case, 8 + 0xFFFFFFFF would wrap to 7 in 32 bits and seem to fit the 10
    // bytes present, so the decoder's bound has to hold without wrapping.
    const Case cases[] = {
        {"calibration OK", {0x00, 0x43, 0x0C, 0x01, 0x02, 0x00, 0x00, 0x00, 0x4F, 0x4B}, 0, "OK"},
        {"NG", Reply(0x0C, 0x01, {'N', 'G'}), 0, "NG"},
        {"wrong start byte", {0x01, 0x43, 0x0C, 0x01, 0x02, 0x00, 0x00, 0x00, 0x4F, 0x4B}, 6, ""},
        {"wrong marker", {0x00, 0x44, 0x0C, 0x01, 0x02, 0x00, 0x00, 0x00, 0x4F, 0x4B}, 6, ""},
        {"wrong code", Reply(0x0B, 0x01, {'O', 'K'}), 6, ""},
        {"wrong group", Reply(0x0C, 0x02, {'O', 'K'}), 6, ""},
        {"length beyond the bytes",
         {0x00, 0x43, 0x0C, 0x01, 0x03, 0x00, 0x00, 0x00, 0x4F, 0x4B},
         6,
         ""},
        {"huge length", {0x00, 0x43, 0x0C, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x4F, 0x4B}, 6, ""},
        {"shorter than a header", {0x00, 0x43, 0x0C, 0x01, 0x02, 0x00, 0x00}, 6, ""},
        {"all zero", Bytes(10, 0), 6, ""},
    };
    for (const auto& c : cases) {
        std::string word;
        EXPECT_EQ(DecodeStatusWord(c.reply, Commands::kCalibrate, word), c.status) << c.name;
        // The word starts empty for each case, so this also shows that a refused reply leaves no
        // text behind.
        EXPECT_EQ(word, c.word) << c.name;
    }
}

TEST(ReplyDecoders, ResultSizeAnnouncesTheDataReply)
{
    std::uint32_t stored = 0;
    std::uint64_t replySize = 0;
    // The bytes 20 01 00 00 read as 0x120 = 288, the size of two 144-byte records; the reply that
    // carries them adds its 8-byte header, giving 296.
    ASSERT_EQ(DecodeResultSize(Reply(0x05, 0x00, {0x20, 0x01, 0x00, 0x00}), stored, replySize), 0);
    EXPECT_EQ(stored, 288u);
    EXPECT_EQ(replySize, 296u);
    // The largest count does not wrap.
    ASSERT_EQ(DecodeResultSize(Reply(0x05, 0x00, {0xFF, 0xFF, 0xFF, 0xFF}), stored, replySize), 0);
    // The sum needs 33 bits, so the reply size must be widened to 64 bits before the header is
    // added.
    EXPECT_EQ(replySize, 0xFFFFFFFFull + 8);
    EXPECT_EQ(DecodeResultSize(Reply(0x05, 0x01, {0x20, 0x01, 0x00, 0x00}), stored, replySize), 6);
    EXPECT_EQ(DecodeResultSize(Reply(0x05, 0x00, {0x20, 0x01}), stored, replySize), 6);
}

// Packs one record without padding: seven single bytes at 0, 31 floats at 7, four single bytes at
// 131, a 32-bit value at 135, a 16-bit value at 139, one byte at 141 and a 16-bit value at 142,
// 144 bytes in all.
Bytes Record(std::uint8_t word0, float first, float last)
{
    Bytes r(144, 0);
    for (int i = 0; i < 7; ++i)
        r[i] = static_cast<std::uint8_t>(word0 + i);
    for (int k = 0; k < 31; ++k) {
        const float v = k == 0 ? first : k == 30 ? last : static_cast<float>(k);
        // The floats start at offset 7 and so are unaligned, which is why they are copied
        // bytewise; the last one ends at byte 130.
        std::memcpy(&r[7 + 4 * k], &v, 4);
    }
    r[131] = 0xA1;
    r[132] = 0xB2;
    r[133] = 0xC3;
    r[134] = 0xD4;
    const std::uint32_t e = 0x89ABCDEF;
    std::memcpy(&r[135], &e, 4);
    r[139] = 0x34;
    r[140] = 0xF2;
    r[141] = 0xEE;
    r[142] = 0xFF;
    r[143] = 0xFF;
    return r;
}

TEST(ReplyDecoders, ResultDataDecodesEveryRecordField)
{
    Bytes payload = Record(1, 12.5f, 87.25f);
    // A second record with other values shows that decoding moves on by exactly 144 bytes.
    const Bytes second = Record(200, 0.5f, 1.5f);
    payload.insert(payload.end(), second.begin(), second.end());
    ColorMeasurementResult results[2]{};
    ASSERT_EQ(DecodeResultData(Reply(0x05, 0x01, payload), results, 2), 0);

    const ColorMeasurementResult& r = results[0];
    EXPECT_EQ(r.word0, 1u);
    EXPECT_EQ(r.word6, 7u);
    EXPECT_DOUBLE_EQ(r.spectrum[0], 12.5);
    EXPECT_DOUBLE_EQ(r.spectrum[15], 15.0);
    EXPECT_DOUBLE_EQ(r.spectrum[30], 87.25);
    // No byte of the record holds the wavelengths, so the decoder supplies them: 31 samples from
    // 400 to 700 are 10 apart.
    EXPECT_EQ(r.lastWavelength, 700);
    EXPECT_EQ(r.firstWavelength, 400);
    EXPECT_EQ(r.wordA, 0xA1u);
    EXPECT_EQ(r.wordB, 0xB2u);
    EXPECT_EQ(r.wordC, 0xC3u);
    EXPECT_EQ(r.wordD, 0xD4u);
    EXPECT_EQ(r.wordE, 0x89ABCDEFu);
    EXPECT_EQ(r.wordF, 0xF234u); // widened without sign
    EXPECT_EQ(r.wordG, 0xEEu);
    EXPECT_EQ(r.wordH, 0xFFFFu);
    EXPECT_EQ(results[1].word0, 200u);
    EXPECT_DOUBLE_EQ(results[1].spectrum[30], 1.5);
}

TEST(ReplyDecoders, ResultDataRefusesPartialOrMissingRecords)
{
    ColorMeasurementResult results[2]{};
    EXPECT_EQ(DecodeResultData(Reply(0x05, 0x01, {}), results, 2), 6); // 8 bytes, no record
    // 200 bytes are one record and 56 bytes over; the 432 below are three whole records for an
    // array of two.
    EXPECT_EQ(DecodeResultData(Reply(0x05, 0x01, Bytes(200, 1)), results, 2), 6); // not whole
    EXPECT_EQ(DecodeResultData(Reply(0x05, 0x01, Bytes(432, 1)), results, 2), 6); // more than room
    EXPECT_EQ(DecodeResultData(Reply(0x05, 0x00, Bytes(144, 1)), results, 2), 6); // wrong group
}

TEST(ReplyDecoders, DeviceStatusItems)
{
    struct Case {
        const char* name;
        Bytes payload;
        int status;
        DeviceStatus expected;
    };
    const Case cases[] = {
        {"every word",
         {1, 1, 7, 2, 2, 0x80, 0x01, 3, 1, 3, 4, 1, 4, 5, 1, 5, 6, 1, 6},
         0,
         {7, 0x8001, 3, 4, 5, 6}},
        {"flag 47 and flag 0",
         {2, 6, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01},
         0,
         {0, (1ull << 47) | 1, 0, 0, 0, 0}},
        {"eight bytes", {2, 8, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0, {0, 1ull << 63, 0, 0, 0, 0}},
        {"nine bytes, leading zero",
         {2, 9, 0, 0x80, 0, 0, 0, 0, 0, 0, 5},
         0,
         {0, (1ull << 63) | 5, 0, 0, 0, 0}},
        {"nine bytes, value too wide", {2, 9, 1, 0, 0, 0, 0, 0, 0, 0, 5}, 6, {}},
        {"empty value of type 2", {2, 0}, 0, {}},
        // Each item's number is added to the field, not joined to it.
        {"two items of type 2 add up", {2, 1, 0x01, 2, 2, 0x00, 0x02}, 0, {0, 3, 0, 0, 0, 0}},
        {"longer word value skips ahead", {1, 3, 9, 8, 7, 3, 1, 2}, 0, {9, 0, 2, 0, 0, 0}},
        {"length past the end ends the decode", {1, 9, 9}, 0, {9, 0, 0, 0, 0, 0}},
        {"unknown type", {7, 1, 1}, 6, {}},
        {"missing length byte", {1, 1, 7, 3}, 6, {}},
        {"missing value byte", {1, 1, 7, 3, 1}, 6, {}},
        {"type 2 short of its bytes", {2, 3, 1, 2}, 6, {}},
        {"no items", {}, 0, {}},
    };
    for (const auto& c : cases) {
        DeviceStatus status{};
        ASSERT_EQ(DecodeDeviceStatus(Reply(0x0B, 0x01, c.payload), status), c.status) << c.name;
        if (c.status != 0)
            continue;
        EXPECT_EQ(status.word1, c.expected.word1) << c.name;
        EXPECT_EQ(status.statusBits, c.expected.statusBits) << c.name;
        EXPECT_EQ(status.word3, c.expected.word3) << c.name;
        EXPECT_EQ(status.word4, c.expected.word4) << c.name;
        EXPECT_EQ(status.word5, c.expected.word5) << c.name;
        EXPECT_EQ(status.word6, c.expected.word6) << c.name;
    }
    DeviceStatus status{};
    EXPECT_EQ(DecodeDeviceStatus(Reply(0x0B, 0x00, {1, 1, 1}), status), 6);
}

} // namespace
