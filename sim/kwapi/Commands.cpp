// Commands as the printer takes them: two ASCII letters, a 16-bit
// little-endian parameter length, the parameters. The CID command ("hc" on
// an SNMP channel, "HC" otherwise) counts its length in one byte and is told
// apart by its shape: a read is 6 bytes, name 02 00 01 T; a write is name,
// (n + 2) mod 256, 00, 00, the slot (0 or 1), then the n CID bytes.
#include "PrinterState.h"

#include <fstream>
#include <map>
#include <sstream>

namespace kwapisim {
namespace {

constexpr std::size_t kMaxCid = 506;

using Slots = std::map<int, Bytes>;

Slots LoadSlots(const std::string& printerName)
{
    Slots slots;
    std::ifstream in(PrinterFile(printerName, ".slots"));
    int slot = 0;
    std::string hex;
    while (in >> slot >> hex) {
        Bytes bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        slots[slot] = bytes;
    }
    return slots;
}

// Written whole to a new file that then takes the old one's place.
void SaveSlots(const std::string& printerName, const Slots& slots)
{
    static const char digits[] = "0123456789abcdef";
    const auto path = PrinterFile(printerName, ".slots");
    auto fresh = path;
    fresh += ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        for (const auto& [slot, bytes] : slots) {
            out << slot << ' ';
            for (std::uint8_t b : bytes)
                out << digits[b >> 4] << digits[b & 0x0F];
            out << '\n';
        }
    }
    std::error_code ignored;
    std::filesystem::rename(fresh, path, ignored);
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Name(const Bytes& command)
{
    return Bytes(command.begin(), command.begin() + 2);
}

// The reply to a read of a slot, as the printer's faults shape it.
std::optional<Bytes> AnswerCidRead(const std::string& printerName, const Bytes& command,
                                   CidReadMode mode)
{
    if (mode == CidReadMode::None)
        return std::nullopt;
    const int slot = command[5];
    const Slots slots = LoadSlots(printerName);
    const auto found = slots.find(slot);
    Bytes cid = found != slots.end() ? found->second : Bytes{};
    if (mode == CidReadMode::Length496)
        cid.resize(496, 0x5A);
    Bytes reply = Name(command);
    // A malformed reply lacks the colon after the command's name.
    if (mode != CidReadMode::Malformed)
        reply.push_back(':');
    reply.push_back(static_cast<std::uint8_t>(cid.size() & 0xFF));
    reply.push_back(static_cast<std::uint8_t>(cid.size() >> 8));
    const int echoed = mode == CidReadMode::WrongSlot ? (slot == 0 ? 1 : 0) : slot;
    reply.push_back(static_cast<std::uint8_t>(echoed));
    reply.insert(reply.end(), cid.begin(), cid.end());
    return reply;
}

bool IsCidRead(const Bytes& command)
{
    return command.size() == 6 && command[2] == 0x02 && command[3] == 0x00 && command[4] == 0x01;
}

std::optional<Bytes> AnswerCid(const std::string& printerName, const Bytes& command,
                               const PrinterConfig& config)
{
    if (IsCidRead(command))
        return AnswerCidRead(printerName, command, config.cidRead);
    Bytes reply = Name(command);
    reply.push_back(':');
    const std::size_t n = command.size() >= 6 ? command.size() - 6 : 0;
    if (n == 0 || n > kMaxCid || command[2] != (n + 2) % 256 || command[3] != 0 ||
        command[4] != 0 || command[5] > 1) {
        const Bytes refused = Text("NG;");
        reply.insert(reply.end(), refused.begin(), refused.end());
        return reply;
    }
    Slots slots = LoadSlots(printerName);
    slots[command[5]] = Bytes(command.begin() + 6, command.end());
    SaveSlots(printerName, slots);
    const Bytes done = Text("OK;");
    reply.insert(reply.end(), done.begin(), done.end());
    return reply;
}

} // namespace

std::optional<Bytes> AnswerCommand(const std::string& printerName, const Bytes& command,
                                   const PrinterConfig& config)
{
    if (command.size() < 2)
        return std::nullopt;
    const std::string name(command.begin(), command.begin() + 2);
    if (name == "hc" || name == "HC")
        return AnswerCid(printerName, command, config);
    if (name == "vi" || name == "VI")
        return Text(name + ":00:" + config.firmware + ";");
    // Not a command this printer knows.
    return Text(name + ":NA;");
}

} // namespace kwapisim
