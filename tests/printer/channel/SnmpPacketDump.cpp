// Writes SNMP requests of both framings, one a line, for an independent
// decoder to check: "<framing> <community> <enterprise> <command hex>
// <request hex>".
#include "channel/SnmpFraming.h"

#include <cstdio>
#include <string>

namespace {

std::string Hex(const Sotal::Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    // An empty field would vanish between the spaces, so a dash keeps the number of columns fixed.
    return text.empty() ? "-" : text;
}

} // namespace

int main()
{
    Sotal::ChannelSettings other;
    // The columns are split at spaces, so a community must not contain one.
    other.community = "c0mmunity-with-a-longer-name";
    other.enterprise = 2147483647;
    // Steps by one around 128 and 256, where a BER length grows by a byte, so that the nested
    // lengths are tried on both sides of each change.
    const std::size_t lengths[] = {1,   5,   50,  100, 104, 105, 106, 107, 108, 109, 110, 120,
                                   127, 128, 129, 200, 240, 250, 255, 256, 257, 300, 506, 512};
    for (const Sotal::ChannelSettings& settings : {Sotal::ChannelSettings{}, other}) {
        for (std::size_t length : lengths) {
            Sotal::Bytes command(length);
            // 37 is odd, so 256 bytes in a row take each value once, mixing sub-identifiers of one
            // and two bytes. The first byte, 0x9A, already needs two.
            for (std::size_t i = 0; i < length; ++i)
                command[i] = static_cast<std::uint8_t>(i * 37 + 0x9A);
            // Prints the command beside the request, so the decoder can compare the two without
            // knowing how the command was made.
            const auto line = [&](const char* framing, const Sotal::Bytes& request) {
                std::printf("%s %s %u %s %s\n", framing, settings.community.c_str(),
                            static_cast<unsigned>(settings.enterprise), Hex(command).c_str(),
                            Hex(request).c_str());
            };
            line("command", Sotal::BuildSnmpCommand(settings, command.data(), command.size()));
            line("packet", Sotal::BuildSnmpPacket(settings, command.data(), command.size()));
        }
    }
    return 0;
}
