// The job the printer shows in its status (field 0x19): what last reached
// its port file, for a time that grows with its size. The port file is
// looked at on every status read; what was seen is kept in
// "<state folder>/<printer>.job", the events in "<printer>.events".
#include "PrinterConfig.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace kwapisim {
namespace {

// What the port held at the last look, and the job it brought.
struct PortState {
    bool known = false;
    std::uintmax_t size = 0;
    long long modified = 0;
    std::string job;
    long long until = 0; // shown until this time (ms since the epoch)
};

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

PortState LoadState(const std::string& printerName)
{
    PortState state;
    std::ifstream in(PrinterFile(printerName, ".job"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "seen" && fields >> state.size >> state.modified)
            state.known = true;
        else if (key == "until")
            fields >> state.until;
        else if (key == "job")
            std::getline(fields >> std::ws, state.job);
    }
    return state;
}

void SaveState(const std::string& printerName, const PortState& state)
{
    std::ofstream out(PrinterFile(printerName, ".job"), std::ios::trunc | std::ios::binary);
    out << "seen " << state.size << ' ' << state.modified << "\nuntil " << state.until << "\njob "
        << state.job << '\n';
}

void RecordEvent(const std::string& printerName, const std::string& event)
{
    std::ofstream out(PrinterFile(printerName, ".events"), std::ios::app | std::ios::binary);
    out << event << '\n';
}

std::string Head(const std::filesystem::path& port)
{
    constexpr std::size_t kLooked = 65536;
    std::ifstream in(port, std::ios::binary);
    std::string head(kLooked, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// The remote-mode commands of the data: two letters and a 16-bit
// little-endian parameter length, after "REMOTE1", until ESC 00 00 00.
void RemoteCommands(const std::string& data, std::vector<std::pair<std::string, std::string>>& out)
{
    for (std::size_t at = data.find("REMOTE1"); at != std::string::npos;
         at = data.find("REMOTE1", at)) {
        at += 7;
        while (at + 4 <= data.size() && data[at] != '\x1b') {
            const std::size_t length = static_cast<unsigned char>(data[at + 2]) |
                                       static_cast<unsigned char>(data[at + 3]) << 8;
            if (at + 4 + length > data.size())
                break;
            out.emplace_back(data.substr(at, 2), data.substr(at + 4, length));
            at += 4 + length;
        }
    }
}

// A job-name command ("JS": 3 bytes, then the name up to a 0 byte) names
// the job; else the title comment of a PostScript page; else "Job".
std::string JobName(const std::string& data,
                    const std::vector<std::pair<std::string, std::string>>& commands)
{
    for (const auto& [name, parameters] : commands)
        if (name == "JS" && parameters.size() > 3)
            return parameters.substr(3, parameters.find('\0', 3) - 3);
    const auto title = data.find("%%Title: ");
    if (title != std::string::npos) {
        const auto end = data.find_first_of("\r\n", title);
        return data.substr(title + 9,
                           end == std::string::npos ? std::string::npos : end - title - 9);
    }
    return "Job";
}

void Arrived(const std::string& printerName, const PrinterConfig& config,
             const std::filesystem::path& port, PortState& state)
{
    const std::string head = Head(port);
    std::vector<std::pair<std::string, std::string>> commands;
    RemoteCommands(head, commands);
    bool prints = true;
    for (const auto& command : commands) {
        if (command.first == "CH") {
            RecordEvent(printerName, "head-cleaning");
            prints = false;
        } else if (command.first == "NC") {
            RecordEvent(printerName, "nozzle-check");
        }
    }
    if (!prints)
        return;
    state.job = JobName(head, commands);
    state.until =
        NowMs() + config.printTimeMs +
        static_cast<long long>(state.size / std::max<std::uint32_t>(1, config.printBytesPerMs));
    RecordEvent(printerName, "job " + state.job + " " + std::to_string(state.size));
}

} // namespace

std::string CurrentJob(const std::string& printerName, const PrinterConfig& config)
{
    if (!config.job.empty() || config.port.empty())
        return config.job;
    PortState state = LoadState(printerName);
    std::error_code error;
    const auto size = std::filesystem::file_size(config.port, error);
    const auto modified = std::filesystem::last_write_time(config.port, error);
    if (!error) {
        const long long stamp = modified.time_since_epoch().count();
        const bool changed = !state.known || size != state.size || stamp != state.modified;
        const bool first = !state.known;
        state.known = true;
        state.size = size;
        state.modified = stamp;
        // What lies at the port at the first look was printed before.
        if (changed && !first && size > 0)
            Arrived(printerName, config, config.port, state);
        if (changed)
            SaveState(printerName, state);
    } else if (!state.known) {
        // No port file yet: anything that comes later is a new job.
        state.known = true;
        SaveState(printerName, state);
    }
    return NowMs() < state.until ? state.job : std::string();
}

} // namespace kwapisim
