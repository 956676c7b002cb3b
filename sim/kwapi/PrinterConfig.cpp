#include "PrinterConfig.h"

#include "platform/FilePath.h"
#include "platform/Process.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace kwapisim {
namespace {

// A variable set to nothing counts as not set, so callers have one case to test. The text is
// copied because a later change to the environment may invalidate the pointer from getenv.
std::optional<std::string> Variable(const char* name)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): stand-in controls, set before the library runs.
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

// Also strips '\r', so a file with Windows line ends reads the same on a platform whose text
// streams keep that character.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, while "010" is octal
// and gives 8. The whole text must be a number: "12ms" leaves end at 'm' and yields nullopt. Empty
// text needs its own test, as strtoll then stops at the terminator just as it does after a good
// number.
std::optional<long long> Number(const std::string& text)
{
    const std::string trimmed = Trim(text);
    char* end = nullptr;
    const long long value = std::strtoll(trimmed.c_str(), &end, 0);
    if (trimmed.empty() || *end != '\0')
        return std::nullopt;
    return value;
}

// An unreadable value yields nullopt, the same as a key that was not given, so no result is
// forced.
std::optional<int> OptionalInt(const std::string& text)
{
    const auto value = Number(text);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

// "01 02 0a" or "01,02,0a": hexadecimal bytes.
Bytes HexBytes(const std::string& text)
{
    Bytes bytes;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        // Both separators may be mixed: "01,02 0a" is two words, the first of two parts, and gives
        // three bytes. The empty part in "01,,02" is skipped rather than read as 0.
        std::istringstream parts(word);
        std::string part;
        while (std::getline(parts, part, ','))
            if (!part.empty())
                bytes.push_back(static_cast<std::uint8_t>(std::strtoul(part.c_str(), nullptr, 16)));
    }
    return bytes;
}

// "4,0x10010003:0x06": kinds in list order, each with its flag byte (0x07,
// usable, unless given).
std::vector<ChannelEntry> Channels(const std::string& text)
{
    std::vector<ChannelEntry> channels;
    std::istringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        const auto colon = entry.find(':');
        // Without a colon the position is npos, and substr then takes the whole entry as the kind.
        const auto kind = Number(entry.substr(0, colon));
        if (!kind)
            continue;
        std::uint8_t flags = 0x07;
        // Flags that are given but unreadable become 0, not the 0x07 of an entry without flags.
        if (colon != std::string::npos)
            flags = static_cast<std::uint8_t>(Number(entry.substr(colon + 1)).value_or(0));
        channels.push_back({static_cast<std::int32_t>(*kind), flags});
    }
    return channels;
}

int StatusCode(const std::string& text)
{
    if (text == "ready")
        return 4;
    if (text == "busy")
        return 3;
    if (text == "error")
        return 0;
    return static_cast<int>(Number(text).value_or(4));
}

void Apply(PrinterConfig& config, const std::string& key, const std::string& value)
{
    if (key == "channels")
        config.channels = Channels(value);
    else if (key == "status" && value == "error_while_printing")
        config.errorWhilePrinting = true;
    else if (key == "status")
        config.status = StatusCode(value);
    else if (key == "second")
        config.second = static_cast<int>(Number(value).value_or(0));
    else if (key == "bytes")
        config.byteList = HexBytes(value);
    else if (key == "identification")
        config.identification = value;
    else if (key == "identification_field")
        config.identificationField = static_cast<std::uint8_t>(Number(value).value_or(0x1F));
    else if (key == "ink")
        config.inkInformation = HexBytes(value);
    else if (key == "black_ink")
        config.blackInk = static_cast<int>(Number(value).value_or(-1));
    else if (key == "job")
        config.job = value;
    else if (key == "firmware")
        config.firmware = value;
    else if (key == "community")
        config.community = value;
    else if (key == "enterprise")
        config.enterprise = static_cast<std::uint32_t>(Number(value).value_or(32473));
    else if (key == "reply")
        config.reply = value == "none"        ? ReplyMode::None
                       : value == "no_marker" ? ReplyMode::NoMarker
                                              : ReplyMode::Normal;
    else if (key == "status_text")
        config.statusText = value == "no_line_end"   ? StatusTextMode::NoLineEnd
                            : value == "empty_block" ? StatusTextMode::EmptyBlock
                                                     : StatusTextMode::Normal;
    else if (key == "cid_read")
        config.cidRead = value == "none"         ? CidReadMode::None
                         : value == "malformed"  ? CidReadMode::Malformed
                         : value == "wrong_slot" ? CidReadMode::WrongSlot
                         : value == "length_496" ? CidReadMode::Length496
                                                 : CidReadMode::Normal;
    else if (key == "open_channel")
        config.openChannelResult = OptionalInt(value);
    else if (key == "get_status")
        config.getStatusResult = OptionalInt(value);
    else if (key == "send")
        config.sendResult = OptionalInt(value);
    else if (key == "receive_chunk")
        config.receiveChunk = static_cast<std::size_t>(std::max(0LL, Number(value).value_or(0)));
    else if (key == "port")
        config.port = std::filesystem::path(value);
    else if (key == "print_time_ms")
        config.printTimeMs = Number(value).value_or(3000);
    else if (key == "print_bytes_per_ms")
        config.printBytesPerMs = static_cast<std::uint32_t>(Number(value).value_or(100));
}

PrinterConfig Defaults()
{
    PrinterConfig config;
    config.channels = {{4, 0x07}};
    // Set here rather than in the struct, so that a key in the file replaces the list as a whole.
    config.byteList = {0x5A, 0x50, 0x46, 0x3C, 0x32, 0x28};
    // Entries of 3 bytes (ink type, colour, level); the third is black.
    config.inkInformation = {0x03, 0x02, 0x01, 0x5A, 0x02, 0x02, 0x50, 0x01, 0x00, 0x46};
    return config;
}

} // namespace

// The variable wins; otherwise the folder lies beside the running program, whatever the current
// directory is. A program path without a separator falls back to ".".
std::filesystem::path StateFolder()
{
    if (const auto folder = Variable("KWAPI_SIM_DIR"))
        return std::filesystem::path(*folder);
    const std::wstring program = platform::ExecutablePath();
    const auto last = program.find_last_of(platform::PathSeparator());
    const std::wstring folder = last == std::wstring::npos ? L"." : program.substr(0, last);
    return platform::NativePath(folder) / "kwapi-sim";
}

std::filesystem::path PrinterFile(const std::string& printerName, const char* extension)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    // The unsigned type matters: a byte of 0x80 or more in a signed char would be negative and
    // index outside hex. '%' is not a plain character either, so it is written %25 and a name
    // holding "%20" cannot collide with one holding a space. "A B" becomes "A%20B".
    for (unsigned char c : printerName) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (plain) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0x0F];
        }
    }
    return StateFolder() / (name + extension);
}

// A file that cannot be opened fails the first getline, which leaves the defaults untouched.
PrinterConfig LoadPrinterConfig(const std::string& printerName)
{
    PrinterConfig config = Defaults();
    std::ifstream in(PrinterFile(printerName, ".ini"));
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto equals = line.find('=');
        // The split is at the first '=', so a value may itself contain '='. A '#' starts a comment
        // only at the head of a line and is kept inside a value.
        if (equals != std::string::npos)
            Apply(config, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
    return config;
}

std::optional<int> LibraryFault(const char* name)
{
    const auto faults = Variable("KWAPI_SIM_FAULTS");
    if (!faults)
        return std::nullopt;
    std::istringstream entries(*faults);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        const auto equals = entry.find('=');
        // The first entry with this name and a readable number wins; one with an unreadable number
        // is passed over and the search goes on. With "a=x; b=2; a=3", "a" gives 3.
        if (equals != std::string::npos && Trim(entry.substr(0, equals)) == name)
            if (const auto value = Number(entry.substr(equals + 1)))
                return static_cast<int>(*value);
    }
    return std::nullopt;
}

void Journal(const std::string& line)
{
    static std::mutex lock;
    const auto path = Variable("KWAPI_SIM_JOURNAL");
    if (!path)
        return;
    std::lock_guard<std::mutex> guard(lock);
    // Declared after the guard, the stream is destroyed first, so the line is flushed and the file
    // closed before another thread may enter. The lock covers threads of this process only.
    std::ofstream out(std::filesystem::path(*path), std::ios::app | std::ios::binary);
    out << line << '\n';
}

} // namespace kwapisim
