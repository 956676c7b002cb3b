// What the simulated library knows of one printer: read from
// "<state folder>/<printer>.ini" at every use, so a test changes a printer
// between calls by rewriting the file. A printer without a file is a ready
// printer on a usable SNMP channel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kwapisim {

using Bytes = std::vector<std::uint8_t>;

struct ChannelEntry {
    std::int32_t kind;
    std::uint8_t flags;
};

enum class ReplyMode { Normal, None, NoMarker };
enum class StatusTextMode { Normal, NoLineEnd, EmptyBlock };
// How the printer answers a read of a CID slot.
enum class CidReadMode { Normal, None, Malformed, WrongSlot, Length496 };

struct PrinterConfig {
    std::vector<ChannelEntry> channels;
    int status = 4;                  // field 0x01: 4 ready, 3 busy, 0 error
    bool errorWhilePrinting = false; // status 0 while a job is shown
    int second = 0;                  // field 0x02
    Bytes byteList;                  // field 0x04
    std::string identification = "SIM-B6 PRINTER";
    std::uint8_t identificationField = 0x1F; // or 0x40
    Bytes inkInformation;                    // field 0x0F: entry size, then entries
    int blackInk = -1;                       // field 0x27; absent when -1
    std::string job;                         // field 0x19, set directly (a fault)
    std::string firmware = "SB15KC;0A";
    std::string community = "gorsel";
    std::uint32_t enterprise = 32473;
    ReplyMode reply = ReplyMode::Normal;
    StatusTextMode statusText = StatusTextMode::Normal;
    CidReadMode cidRead = CidReadMode::Normal;
    std::optional<int> openChannelResult;
    std::optional<int> getStatusResult;
    std::optional<int> sendResult;
    std::size_t receiveChunk = 0;        // the most bytes a KWReceive hands out; 0: any
    std::filesystem::path port;          // a port file whose jobs the printer shows
    long long printTimeMs = 3000;        // how long a job prints: this, plus
    std::uint32_t printBytesPerMs = 100; // its size at this rate
};

std::filesystem::path StateFolder();
// "<state folder>/<printer name with every byte outside A-Z a-z 0-9 . _ -
// written %XX><extension>".
std::filesystem::path PrinterFile(const std::string& printerName, const char* extension);
PrinterConfig LoadPrinterConfig(const std::string& printerName);

// A library-wide control of the environment variable KWAPI_SIM_FAULTS
// ("name=value;..."), if present.
std::optional<int> LibraryFault(const char* name);

// Appends a line to the file of KWAPI_SIM_JOURNAL, when set.
void Journal(const std::string& line);

} // namespace kwapisim
