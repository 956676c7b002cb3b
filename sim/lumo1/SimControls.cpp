#include "SimControls.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace lumo1sim {

namespace {

std::optional<std::string> Variable(const char* name)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): stand-in controls, set before the library runs.
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// Base 0 lets the prefix choose: 0x10 is 16, 010 is 8 and 10 is ten. Text without a leading number
// gives nothing, while characters after the number are ignored.
std::optional<std::uint32_t> Number(const std::string& text)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (end == text.c_str()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::uint32_t> InjectedStatus(const char* exportName)
{
    const std::optional<std::string> faults = Variable("LUMO1SIM_FAIL");
    if (!faults) {
        return std::nullopt;
    }
    std::istringstream list(*faults);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        const std::size_t equals = entry.find('=');
        // Compares the full name up to the equals sign; the first matching entry decides, even if
        // its value is no number.
        if (equals != std::string::npos && entry.compare(0, equals, exportName) == 0) {
            return Number(entry.substr(equals + 1));
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ContainerSizeOverride()
{
    const std::optional<std::string> size = Variable("LUMO1SIM_CONTAINER_SIZE");
    return size ? Number(*size) : std::nullopt;
}

std::optional<std::string> DumpPath()
{
    return Variable("LUMO1SIM_DUMP");
}

void Trace(const std::string& line)
{
    const std::optional<std::string> path = Variable("LUMO1SIM_TRACE");
    if (!path) {
        return;
    }
    // Closed again on each call, so earlier lines are already in the file if the process dies.
    std::ofstream file(*path, std::ios::binary | std::ios::app);
    file << line << '\n';
}

} // namespace lumo1sim
