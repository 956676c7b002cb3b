#include "Scenario.h"

#include "ChartSheetSource.h"
#include "ScenarioText.h"

#include <algorithm>
#include <cstdlib>

namespace orveliosim {
namespace {

using xritesim::ParseFloat;
using xritesim::ParseInt;
using xritesim::Statement;

// Reads two digits a byte: "4F4B" gives 4F, 4B. Empty text succeeds with no bytes; after a failure
// the output may hold the pairs read before the bad one.
bool ParseHexBytes(const std::string& text, Bytes& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        char* end = nullptr;
        const long value = std::strtol(pair.c_str(), &end, 16);
        // strtol by itself would take a leading sign or space, so "-5" would pass as a pair. The
        // test on end catches a pair such as "4G".
        if (*end != '\0' || pair.find_first_of("+- ") != std::string::npos)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

// The count is optional: left out, it becomes -1, which Take never uses up. A given count starts
// at 1, so 0 is refused.
bool ParseTimes(const Statement& s, std::size_t index, Countdown& count)
{
    long long times = -1;
    if (s.positional.size() > index && !ParseInt(s.positional[index], 1, 1000000, times))
        return false;
    count.times = static_cast<int>(times);
    return true;
}

// Takes exactly one byte: C2 gives 194, while an empty text or C2C3 is refused.
bool ParseEventByte(const std::string& text, std::uint8_t& event)
{
    Bytes bytes;
    if (!ParseHexBytes(text, bytes) || bytes.size() != 1)
        return false;
    event = bytes[0];
    return true;
}

// Matches the exact spelling, so a mistyped name in a fail statement is reported instead of
// leaving a fault that no call matches.
bool IsExport(const std::string& name)
{
    static const char* names[] = {"IOInit",
                                  "IOExit",
                                  "IOStartDiscovery",
                                  "IOStopDiscovery",
                                  "IOOpen",
                                  "IOClose",
                                  "IOWrite",
                                  "IORead",
                                  "IOGetConnectionType",
                                  "IOGetDeviceName",
                                  "IOGetUnitIdentifier",
                                  "IOIgnoreBLEEventNotification"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

bool ParseDevice(const Statement& s, Scenario& scenario, bool& replaced)
{
    // The first device statement drops the default instrument; later ones add to the list.
    if (!replaced) {
        scenario.devices.clear();
        replaced = true;
    }
    DeviceSpec device;
    // Without an id a device gets its place in the list, counted from 1.
    device.id = static_cast<std::uint32_t>(scenario.devices.size() + 1);
    long long value = 0;
    if (s.Has("id")) {
        if (!ParseInt(s.Named("id", ""), 1, 0xFFFFFFFFll, value))
            return false;
        device.id = static_cast<std::uint32_t>(value);
    }
    if (s.Has("name")) {
        device.name = s.Named("name", "");
        if (device.name == "-")
            device.name.clear();
        if (device.name.size() > 16)
            return false;
    }
    if (s.Has("unit")) {
        const std::string unit = s.Named("unit", "");
        if (unit == "-")
            device.identifier.clear();
        else if (!ParseHexBytes(unit, device.identifier))
            return false;
    } else {
        // Tells units without an identifier apart by the last digit of the id: id 12 turns the
        // default RM40-0001 into RM40-0002.
        device.identifier.back() = static_cast<std::uint8_t>('0' + device.id % 10);
    }
    if (s.Has("connection")) {
        if (!ParseInt(s.Named("connection", ""), -1000, 1000, value))
            return false;
        device.connectionType = static_cast<std::int32_t>(value);
    }
    scenario.devices.push_back(device);
    return true;
}

bool ParseMs(const Statement& s, int& ms)
{
    long long value = 0;
    // Zero is allowed; for calibrate and measure it makes the work end inside the Write that
    // started it.
    if (s.positional.size() != 1 || !ParseInt(s.positional[0], 0, 600000, value))
        return false;
    ms = static_cast<int>(value);
    return true;
}

bool ParseSheet(const Statement& s, Scenario& scenario)
{
    long long pages = 1;
    long long lines = 2;
    if (!ParseInt(s.Named("pages", "1"), 1, 100, pages) ||
        !ParseInt(s.Named("lines", "2"), 1, 100, lines))
        return false;
    std::vector<int> patches;
    std::string list = s.Named("patches", "3");
    // min turns the npos of the last item into the end of the text. For "8,12" the items start at
    // 0 and 2, then at becomes 5, past the size of 4. Because of <= a trailing comma still yields
    // one last, empty item for ParseInt to judge.
    for (std::size_t at = 0; at <= list.size();) {
        const auto comma = std::min(list.find(',', at), list.size());
        long long n = 0;
        if (!ParseInt(list.substr(at, comma - at), 1, 18, n))
            return false;
        patches.push_back(static_cast<int>(n));
        at = comma + 1;
    }
    scenario.sheet =
        xritesim::SyntheticSheet(static_cast<int>(pages), static_cast<int>(lines), patches);
    return true;
}

bool ParseFlags(const Statement& s, Scenario& scenario)
{
    // A second flags statement replaces the first. The words are bit numbers: 0 and 5 give 1 + 32
    // = 33, and bits up to 63 need the 64-bit 1ull.
    scenario.flagsAfterCalibration = 0;
    for (const auto& word : s.positional) {
        long long flag = 0;
        if (!ParseInt(word, 0, 63, flag))
            return false;
        scenario.flagsAfterCalibration |= 1ull << flag;
    }
    return true;
}

bool ParseStatement(const Statement& s, Scenario& scenario, bool& devicesReplaced,
                    std::string& error)
{
    long long value = 0;
    const auto& p = s.positional;
    if (s.verb == "device")
        return ParseDevice(s, scenario, devicesReplaced);
    if (s.verb == "nodevices") {
        scenario.devices.clear();
        devicesReplaced = true;
        return true;
    }
    if (s.verb == "chart")
        return p.size() == 1 &&
               xritesim::LoadScenarioSheet(p[0], s.Named("printed", ""), scenario.sheet, error);
    if (s.verb == "sheet")
        return ParseSheet(s, scenario);
    if (s.verb == "noise") {
        double amplitude = 0;
        if (p.size() != 1 || !ParseFloat(p[0], amplitude) || amplitude < 0)
            return false;
        scenario.noise = static_cast<float>(amplitude);
        return true;
    }
    if (s.verb == "seed") {
        if (p.size() != 1 || !ParseInt(p[0], 0, 0x7FFFFFFFFFFFFFFFll, value))
            return false;
        scenario.seed = static_cast<std::uint64_t>(value);
        return true;
    }
    if (s.verb == "react")
        return ParseMs(s, scenario.reactMs);
    if (s.verb == "measure")
        return ParseMs(s, scenario.measureMs);
    if (s.verb == "calibrate")
        return ParseMs(s, scenario.calibrateMs);
    if (s.verb == "reply")
        return ParseMs(s, scenario.replyMs);
    if (s.verb == "discover")
        return ParseMs(s, scenario.discoverMs);
    if (s.verb == "attempts") {
        if (p.size() != 1 || !ParseInt(p[0], 1, 1000, value))
            return false;
        scenario.attempts = static_cast<int>(value);
        return true;
    }
    if (s.verb == "flags")
        return ParseFlags(s, scenario);
    if (s.verb == "fail") {
        CallFault fault;
        if (p.size() < 2 || !IsExport(p[0]) || !ParseInt(p[1], 1, 65535, value) ||
            !ParseTimes(s, 2, fault.count))
            return false;
        fault.call = p[0];
        fault.status = static_cast<std::uint16_t>(value);
        scenario.faults.push_back(fault);
        return true;
    }
    if (s.verb == "answer") {
        WordOverride word;
        static const char* requests[] = {"connect", "disconnect", "calibrate",
                                         "measure", "notify",     "mode"};
        bool known = false;
        for (const char* r : requests)
            known |= p.size() >= 2 && p[0] == r;
        if (!known || p[1].size() != 2 || !ParseTimes(s, 2, word.count))
            return false;
        word.request = p[0];
        word.word = p[1];
        scenario.words.push_back(word);
        return true;
    }
    if (s.verb == "noevent") {
        EventFault fault;
        if (p.empty() || !ParseEventByte(p[0], fault.event) || !ParseTimes(s, 1, fault.count))
            return false;
        scenario.missingEvents.push_back(fault);
        return true;
    }
    if (s.verb == "short") {
        if (p.empty() || !ParseInt(p[0], 0, 100000, value) ||
            !ParseTimes(s, 1, scenario.shortReplies))
            return false;
        scenario.shortBytes = static_cast<int>(value);
        return true;
    }
    if (s.verb == "silent")
        return ParseTimes(s, 0, scenario.silentReplies);
    if (s.verb == "nodata")
        return ParseTimes(s, 0, scenario.emptyRecords);
    if (s.verb == "all" || s.verb == "trigger" || s.verb == "unplug") {
        if (!p.empty())
            return false;
        scenario.plan.push_back({s.verb == "all"       ? Step::All
                                 : s.verb == "trigger" ? Step::Trigger
                                                       : Step::Unplug,
                                 0});
        return true;
    }
    if (s.verb == "pause") {
        Step step{Step::Pause, 0};
        if (!ParseMs(s, step.value))
            return false;
        scenario.plan.push_back(step);
        return true;
    }
    if (s.verb == "mark") {
        scenario.markTriggers = p.empty();
        return p.empty();
    }
    if (s.verb == "trace") {
        if (p.size() != 1)
            return false;
        scenario.tracePath = p[0];
        return true;
    }
    if (s.verb == "event") {
        std::uint8_t event = 0;
        if (p.size() != 1 || !ParseEventByte(p[0], event))
            return false;
        scenario.plan.push_back({Step::Event, event});
        return true;
    }
    error = "unknown statement";
    return false;
}

} // namespace

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error)
{
    // Clears what an earlier text had set. After a failure the caller is left with what the
    // statements before it set.
    scenario = Scenario{};
    bool devicesReplaced = false;
    for (const auto& statement : xritesim::SplitStatements(text)) {
        std::string detail;
        if (!ParseStatement(statement, scenario, devicesReplaced, detail)) {
            error = "statement " + std::to_string(statement.number) + " (" + statement.verb + ")" +
                    (detail.empty() ? std::string() : ": " + detail);
            return false;
        }
    }
    // When the text gives no sheet, chart 2 is tried, and failing to load it is no error: a
    // synthetic sheet of 3 pages with 10 lines takes its place.
    std::string ignored;
    if (scenario.sheet.empty() && !xritesim::LoadChartSheet("2", scenario.sheet, ignored))
        scenario.sheet = xritesim::SyntheticSheet(3, 10, {8});
    // An empty plan would leave the operator idle, so the default is to work through the whole
    // sheet.
    if (scenario.plan.empty())
        scenario.plan.push_back({Step::All, 0});
    return true;
}

} // namespace orveliosim
