#include "channel/SnmpFraming.h"

#include <gtest/gtest.h>

#include <string>

using namespace Sotal;

namespace {

Bytes Hex(const std::string& text)
{
    Bytes bytes;
    // Reads two digits at a time and skips spaces between pairs; a single digit left at the end is
    // ignored.
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

TEST(BerLength, ShortFormBelow128AndLongFormBeyond)
{
    const struct {
        std::size_t length;
        // From 128 on, the first byte is 0x80 plus the number of length bytes: 256 needs two,
        // hence 82 01 00.
        const char* bytes;
    } cases[] = {{0, "00"},         {127, "7f"},       {128, "81 80"},      {255, "81 ff"},
                 {256, "82 01 00"}, {512, "82 02 00"}, {65535, "82 ff ff"}, {65536, "83 01 00 00"}};
    for (const auto& c : cases) {
        Bytes out;
        AppendBerLength(out, c.length);
        EXPECT_EQ(out, Hex(c.bytes)) << c.length;
    }
}

TEST(SubIdentifiers, BytesOf0x80AndAboveTakeTwoBytes)
{
    const std::uint8_t bytes[] = {0x00, 0x7F, 0x80, 0x9A, 0xFF};
    // Base 128 with the top bit set on all but the last byte: 0x9A = 1 * 128 + 26 gives 81 1a.
    EXPECT_EQ(EncodeSubIdentifiers(bytes, sizeof bytes), Hex("00 7f 81 00 81 1a 81 7f"));
}

// The firmware version command as the printer receives it, byte for byte.
TEST(SnmpCommand, FirmwareVersionRequest)
{
    const ChannelSettings settings; // "gorsel", 32473
    const std::uint8_t command[] = {'v', 'i', 0x01, 0x00, 0x00};
    // The enterprise 32473 = 1 * 16384 + 125 * 128 + 89 becomes 81 fd 59. The outer length 0x33
    // counts the 51 bytes behind the first two.
    EXPECT_EQ(BuildSnmpCommand(settings, command, sizeof command),
              Hex("30 33 02 01 00 04 06 67 6f 72 73 65 6c"
                  " a0 26 02 01 01 02 01 00 02 01 00 30 1b 30 19"
                  " 06 15 2b 06 01 04 01 81 fd 59 01 02 02 2c 01 01 02 01 76 69 01 00 00"
                  " 05 00"));
}

TEST(SnmpPacket, HeaderBytesBeforeTheCommand)
{
    ChannelSettings settings;
    settings.community = "abc";
    settings.enterprise = 5;
    const std::uint8_t command[] = {0x9A};
    // (1 + 3) mod 256, 08, 1 div 256, 1 mod 256, then 0x9A as 81 1a.
    EXPECT_EQ(BuildSnmpPacket(settings, command, sizeof command),
              Hex("30 2e 02 01 00 04 03 61 62 63 a0 24 02 01 01 02 01 00 02 01 00 30 19 30 17"
                  " 06 13 2b 06 01 04 01 05 01 02 02 28 01 01 02 04 08 00 01 81 1a 05 00"));
}

// A 512-byte command (a CID write) frames with two-byte lengths in both
// framings: every length field agrees with what follows it.
TEST(SnmpFraming, LongCommandsUseTwoByteLengths)
{
    Bytes command(512);
    for (std::size_t i = 0; i < command.size(); ++i)
        command[i] = static_cast<std::uint8_t>(i * 7);
    for (const Bytes& packet : {BuildSnmpCommand({}, command.data(), command.size()),
                                BuildSnmpPacket({}, command.data(), command.size())}) {
        ASSERT_GE(packet.size(), 4u);
        EXPECT_EQ(packet[0], 0x30);
        EXPECT_EQ(packet[1], 0x82);
        // The tag, 0x82 and two length bytes make the 4 that the length leaves out.
        EXPECT_EQ(std::size_t(packet[2]) * 256 + packet[3], packet.size() - 4);
    }
}

// A GetResponse whose value is empty (04 00) takes as many bytes as the
// GetRequest with its NULL (05 00): the smallest reply counts what the
// encoder writes, across the short and the long length forms.
TEST(SnmpFraming, SmallestReplyCountsTheEncodersBytes)
{
    ChannelSettings longer;
    longer.community = std::string(130, 'c');
    ChannelSettings small;
    small.enterprise = 5;
    for (const ChannelSettings& settings : {ChannelSettings{}, longer, small}) {
        for (std::size_t size : {1u, 6u, 40u, 100u, 200u, 300u, 512u}) {
            std::vector<std::uint8_t> command(size);
            for (std::size_t i = 0; i < size; ++i)
                command[i] = static_cast<std::uint8_t>(i * 37);
            const Bytes request = BuildSnmpCommand(settings, command.data(), size);
            const std::size_t echo = EncodeSubIdentifiers(command.data(), size).size();
            EXPECT_EQ(SmallestSnmpReply(settings, echo, 0), request.size()) << size;
            EXPECT_EQ(SmallestSnmpReply(settings, echo, 1), request.size() + 1) << size;
        }
    }
}

} // namespace
