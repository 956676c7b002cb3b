#include "Scenario.h"

#include <map>

#include "ChartSheetSource.h"
#include "ScenarioText.h"

namespace xritesim {

// The order matters: a freshly opened device starts in the first mode with its first result index,
// here EmissionSpot with M0.
std::vector<ModeConfig> DefaultModes()
{
    const std::vector<std::string> all = {"M0", "M1", "M2", "M3"};
    return {{"EmissionSpot", {"M0"}}, {"ReflectanceSpot", all}, {"ReflectanceScan", all}};
}

namespace {

constexpr const char* kDefaultChart = "2";

// The parts between the delimiters; an empty last one does not count.
std::vector<std::string> SplitAt(const std::string& text, char delimiter)
{
    // "a,b," gives two parts, "a,,b" gives three with an empty one in the middle, and an empty
    // text gives none.
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find(delimiter, from);
        if (end == std::string::npos) {
            parts.push_back(text.substr(from));
            break;
        }
        parts.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return parts;
}

class Parser {
public:
    explicit Parser(Scenario& scenario) : scenario_(scenario) {}

    bool Run(const std::string& text, std::string& error)
    {
        bool devicesGiven = false;
        bool sheetGiven = false;
        for (const Statement& s : SplitStatements(text)) {
            if (s.verb == "device" || s.verb == "nodevices") {
                // The first "device" or "nodevices" drops the device that ParseScenario put in.
                // Later ones leave the list alone, so two "device" statements give two devices.
                if (!devicesGiven)
                    scenario_.devices.clear();
                devicesGiven = true;
            }
            // Either verb keeps the default chart from being marked as pending, which would later
            // overwrite the sheet given here.
            if (s.verb == "chart" || s.verb == "sheet")
                sheetGiven = true;
            if (!Apply(s)) {
                error = "scenario statement " + std::to_string(s.number) + " (" + s.verb +
                        "): " + fault_;
                return false;
            }
        }
        // Without a chart named the operator holds the three-page chart,
        // read when the first pass needs it (see ResolveSheet).
        if (!sheetGiven)
            scenario_.chart = kDefaultChart;
        scenario_.sheetPending = !sheetGiven;
        // A text without operator steps still gets a working operator, who measures the whole
        // sheet.
        if (scenario_.plan.empty())
            scenario_.plan.push_back({StepKind::All, 0, 0, {}});
        return true;
    }

private:
    // Returns false so that a handler can set the reason and leave in one statement.
    bool Fail(const std::string& why)
    {
        fault_ = why;
        return false;
    }

    bool Int(const std::string& text, long long low, long long high, long long& value)
    {
        if (ParseInt(text, low, high, value))
            return true;
        return Fail("\"" + text + "\" is not a number from " + std::to_string(low) + " to " +
                    std::to_string(high));
    }

    bool Float(const std::string& text, double low, double high, double& value)
    {
        // A value that is not a number (NaN) fails both comparisons and is refused too. A value
        // out of range may already stand in the target by then, so the scenario of a failed parse
        // must be thrown away, as the callers in SimulatedI1Pro3 do.
        if (ParseFloat(text, value) && value >= low && value <= high)
            return true;
        return Fail("\"" + text + "\" is not a number from " + std::to_string(low) + " to " +
                    std::to_string(high));
    }

    // "A,B" into a point.
    bool Pair(const std::string& text, TablePoint& point)
    {
        // "3,4" gives two parts and passes, "3" gives one and is refused. SplitAt drops an empty
        // last part, so "3,4," passes as well.
        const std::vector<std::string> parts = SplitAt(text, ',');
        if (parts.size() != 2)
            return Fail("\"" + text + "\" is not a point x,y");
        return Float(parts[0], -10000, 10000, point.x) && Float(parts[1], -10000, 10000, point.y);
    }

    bool TableStatement(const Statement& s)
    {
        // Settings are written straight into the scenario's table, so several "table" statements
        // add up and the last value for a key wins.
        TableConfig& table = scenario_.table;
        for (const auto& [key, text] : s.named) {
            bool ok = true;
            if (key == "x")
                ok = Float(text, -10000, 10000, table.origin.x);
            else if (key == "y")
                ok = Float(text, -10000, 10000, table.origin.y);
            else if (key == "angle")
                ok = Float(text, -360, 360, table.angleDegrees);
            else if (key == "pitch")
                ok = Float(text, 0.1, 1000, table.pitch);
            else if (key == "linepitch")
                ok = Float(text, 0.1, 1000, table.linePitch);
            else if (key == "travel")
                ok = Float(text, 1, 10000, table.travelSpeed);
            else if (key == "visor")
                ok = Pair(text, table.visorOffset);
            else if (key == "home")
                ok = Pair(text, table.home);
            else
                return Fail("unknown setting " + key);
            if (!ok)
                return false;
        }
        // Checked after the named settings, so an unknown key is reported before a stray
        // positional word.
        if (!s.positional.empty())
            return Fail("usage: table [x=X] [y=Y] [angle=DEG] [pitch=MM] [linepitch=MM] "
                        "[visor=DX,DY] [home=X,Y] [travel=MM/S]");
        return true;
    }

    bool ScanFailStatement(const Statement& s)
    {
        long long value = 0;
        if (s.positional.size() != 1)
            return Fail("usage: scanfail <speed> [status=S]");
        if (!Int(s.positional[0], 1, 100000, value))
            return false;
        // The speed is stored before the status is looked at, because value is used again for it.
        // Without a status the table keeps its default one.
        scenario_.table.failFromSpeed = static_cast<int>(value);
        if (s.Has("status")) {
            if (!Int(s.Named("status", ""), -100000, 100000, value))
                return false;
            scenario_.table.failStatus = static_cast<int>(value);
        }
        return true;
    }

    // The fallback is not held against low and high. Callers use that to mark a missing argument
    // with a number the text itself cannot give, such as -1 where 0 is the lowest.
    bool IntArg(const Statement& s, std::size_t index, long long low, long long high,
                long long fallback, long long& value)
    {
        if (s.positional.size() <= index) {
            value = fallback;
            return true;
        }
        return Int(s.positional[index], low, high, value);
    }

    // "ReflectanceScan:M0+M2,EmissionSpot" gives one mode with the indexes M0 and M2 and one
    // without indexes. "none" leaves the list empty, and a device without modes can neither be
    // calibrated nor measure.
    bool Modes(const std::string& text, std::vector<ModeConfig>& modes)
    {
        modes.clear();
        if (text == "none")
            return true;
        for (const std::string& entry : SplitAt(text, ',')) {
            auto colon = entry.find(':');
            ModeConfig mode;
            // Without a colon the end is npos, and substr then takes the whole entry as the name.
            mode.name = entry.substr(0, colon);
            if (mode.name.empty())
                return Fail("empty mode name in \"" + text + "\"");
            if (colon != std::string::npos)
                for (const std::string& index : SplitAt(entry.substr(colon + 1), '+'))
                    if (!index.empty())
                        mode.resultIndexes.push_back(index);
            modes.push_back(mode);
        }
        return true;
    }

    bool Device(const Statement& s)
    {
        DeviceConfig device;
        // Handles and serials follow the position in the list: the first device gets 0x1001 and
        // 7000001, the second 0x1002 and 7000002. The settings below can replace both.
        device.handle = static_cast<I1Pro3DeviceHandle>(0x1000 + scenario_.devices.size() + 1);
        device.serial = std::to_string(7000001 + scenario_.devices.size());
        device.modes = DefaultModes();
        long long value = 0;
        for (const auto& [key, text] : s.named) {
            if (key == "type")
                device.type = text == "-" ? "" : text;
            else if (key == "revision")
                device.revision = text == "-" ? "" : text;
            else if (key == "serial")
                device.serial = text;
            else if (key == "modes") {
                if (!Modes(text, device.modes))
                    return false;
            } else if (key == "open") {
                if (!Int(text, 0, 1000, value))
                    return false;
                device.openStatus = static_cast<int>(value);
            } else if (key == "connection") {
                if (!Int(text, -1000, 1000, value))
                    return false;
                device.connection = static_cast<int>(value);
            } else if (key == "handle") {
                // Zero is refused because device 0 in a plan step stands for the operator's
                // device. Where two devices share a handle, lookups find the first.
                if (!Int(text, 1, 0xffffffffLL, value))
                    return false;
                device.handle = static_cast<I1Pro3DeviceHandle>(value);
            } else
                return Fail("unknown setting " + key);
        }
        scenario_.devices.push_back(device);
        return true;
    }

    bool SheetStatement(const Statement& s)
    {
        long long pages = 1, lines = 2;
        if (s.Has("pages") && !Int(s.Named("pages", ""), 1, 100, pages))
            return false;
        if (s.Has("lines") && !Int(s.Named("lines", ""), 1, 1000, lines))
            return false;
        std::vector<int> patches;
        // "patches=3,5" gives the list 3 and 5. Without the setting the list is the single number
        // 3.
        for (const std::string& count : SplitAt(s.Named("patches", "3"), ',')) {
            long long value = 0;
            if (!Int(count, 0, 10000, value))
                return false;
            patches.push_back(static_cast<int>(value));
        }
        scenario_.sheet = SyntheticSheet(static_cast<int>(pages), static_cast<int>(lines), patches);
        return true;
    }

    bool FailStatement(const Statement& s)
    {
        if (s.positional.size() < 2)
            return Fail("usage: fail <call>[:<key>] <status> [<times>]");
        Failure failure;
        const std::string& target = s.positional[0];
        auto colon = target.find(':');
        // "fail GetOption:SerialNumber 5 2" makes the next two reads of that key answer 5. Without
        // a colon the key stays empty and matches every key of the call.
        failure.call = target.substr(0, colon);
        if (colon != std::string::npos)
            failure.key = target.substr(colon + 1);
        long long value = 0;
        if (!Int(s.positional[1], -100000, 100000, value))
            return false;
        failure.status = static_cast<int>(value);
        // A missing count becomes -1, which Injected never counts down. A written count must be at
        // least 1.
        if (!IntArg(s, 2, 1, 1000000, -1, value))
            return false;
        failure.times = static_cast<int>(value);
        scenario_.failures.push_back(failure);
        return true;
    }

    // Appends one step. Near and Press carry their numbers in point, the other kinds in value,
    // which stays 0 for kinds that take no argument.
    bool Plan(const Statement& s, StepKind kind)
    {
        Step step;
        step.kind = kind;
        long long value = 0;
        switch (kind) {
        case StepKind::Pause:
            if (s.positional.empty())
                return Fail("usage: pause <ms>");
            if (!Int(s.positional[0], 0, 3600000, value))
                return false;
            break;
        case StepKind::Short:
            if (!IntArg(s, 0, 0, 10000, 1, value))
                return false;
            break;
        // The -1 for a missing line cannot be written in the text. OperatorTurn takes it as the
        // line after the current one.
        case StepKind::Wrong:
            if (!IntArg(s, 0, 0, 10000, -1, value))
                return false;
            break;
        case StepKind::Corner:
            if (!IntArg(s, 0, 0, 2, -1, value))
                return false;
            break;
        case StepKind::Near:
            // The default stands unless the text gives a number, which Float then writes over it.
            step.point.x = 3.0;
            if (!s.positional.empty() && !Float(s.positional[0], 0, 10000, step.point.x))
                return false;
            break;
        case StepKind::Press:
            if (s.positional.size() != 2)
                return Fail("usage: press <x> <y>");
            if (!Float(s.positional[0], -10000, 10000, step.point.x) ||
                !Float(s.positional[1], -10000, 10000, step.point.y))
                return false;
            break;
        case StepKind::Event:
            if (s.positional.empty())
                return Fail("usage: event <number> [device=<handle>]");
            if (!Int(s.positional[0], -1000, 1000, value))
                return false;
            if (s.Has("device")) {
                long long handle = 0;
                if (!Int(s.Named("device", ""), 1, 0xffffffffLL, handle))
                    return false;
                step.device = static_cast<I1Pro3DeviceHandle>(handle);
            }
            break;
        default:
            break;
        }
        // The ranges checked above all fit an int, so the cast loses nothing.
        step.value = static_cast<int>(value);
        scenario_.plan.push_back(step);
        return true;
    }

    bool Setting(const Statement& s, long long low, long long high, long long& value)
    {
        if (s.positional.size() != 1)
            return Fail("one value expected");
        return Int(s.positional[0], low, high, value);
    }

    bool Apply(const Statement& s)
    {
        static const std::map<std::string, StepKind> steps = {
            {"all", StepKind::All},       {"pass", StepKind::Pass},   {"wrong", StepKind::Wrong},
            {"short", StepKind::Short},   {"extra", StepKind::Extra}, {"pause", StepKind::Pause},
            {"unplug", StepKind::Unplug}, {"event", StepKind::Event}, {"stop", StepKind::Stop},
            {"corner", StepKind::Corner}, {"near", StepKind::Near},   {"press", StepKind::Press}};
        long long value = 0;
        if (auto it = steps.find(s.verb); it != steps.end())
            return Plan(s, it->second);
        if (s.verb == "corners") {
            for (int corner = 0; corner < 3; ++corner)
                scenario_.plan.push_back({StepKind::Corner, corner, 0, {}});
            return true;
        }
        if (s.verb == "table")
            return TableStatement(s);
        if (s.verb == "scanfail")
            return ScanFailStatement(s);
        if (s.verb == "timescale") {
            if (s.positional.size() != 1)
                return Fail("usage: timescale <factor>");
            return Float(s.positional[0], 0, 100, scenario_.table.timeScale);
        }
        if (s.verb == "speed") {
            // Any text: the program must cope with a device that holds no number.
            if (s.positional.size() != 1)
                return Fail("usage: speed <text>");
            scenario_.table.scanSpeed = s.positional[0];
            return true;
        }
        if (s.verb == "spot") {
            if (!Setting(s, 0, 60000, value))
                return false;
            scenario_.table.spotMs = static_cast<int>(value);
            return true;
        }
        if (s.verb == "device")
            return Device(s);
        if (s.verb == "nodevices")
            return true;
        if (s.verb == "sheet")
            return SheetStatement(s);
        if (s.verb == "chart") {
            if (s.positional.size() != 1)
                return Fail("usage: chart <name> [printed=<raster file>]");
            scenario_.chart = s.positional[0];
            return LoadScenarioSheet(scenario_.chart, s.Named("printed", ""), scenario_.sheet,
                                     fault_);
        }
        if (s.verb == "fail")
            return FailStatement(s);
        if (s.verb == "trace") {
            if (s.positional.size() != 1)
                return Fail("usage: trace <path>");
            scenario_.tracePath = s.positional[0];
            return true;
        }
        if (s.verb == "threads") {
            if (s.positional.size() != 1)
                return Fail("usage: threads <path>");
            scenario_.threadsPath = s.positional[0];
            return true;
        }
        if (s.verb == "mark") {
            scenario_.mark = true;
            return true;
        }
        if (s.verb == "noise") {
            if (s.positional.size() != 1 || !ParseFloat(s.positional[0], scenario_.noise) ||
                scenario_.noise < 0 || scenario_.noise > 100)
                return Fail("usage: noise <amplitude in percent, 0 to 100>");
            return true;
        }
        if (s.verb == "seed") {
            if (!Setting(s, 0, 0x7fffffffffffffffLL, value))
                return false;
            scenario_.seed = static_cast<std::uint64_t>(value);
            return true;
        }
        if (s.verb == "pace" || s.verb == "react" || s.verb == "attempts") {
            if (!Setting(s, s.verb == "attempts" ? 1 : 0, 3600000, value))
                return false;
            int& target = s.verb == "pace"    ? scenario_.paceMs
                          : s.verb == "react" ? scenario_.reactMs
                                              : scenario_.attempts;
            target = static_cast<int>(value);
            return true;
        }
        return Fail("unknown statement");
    }

    Scenario& scenario_;
    std::string fault_;
};

} // namespace

void ResolveSheet(Scenario& scenario)
{
    if (!scenario.sheetPending)
        return;
    // Cleared before the read, so a chart that cannot be read is tried once and not again with
    // every pass.
    scenario.sheetPending = false;
    std::string error;
    if (!LoadChartSheet(scenario.chart, scenario.sheet, error)) {
        // Made-up lines where the chart file is not at hand.
        scenario.chart.clear();
        // The same sheet that a "sheet" statement without settings gives.
        scenario.sheet = SyntheticSheet(1, 2, {3});
    }
}

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error)
{
    // Starts from the defaults, so nothing of an earlier scenario shines through. The device added
    // below equals the one a bare "device" statement gives first.
    scenario = Scenario();
    DeviceConfig device;
    device.handle = 0x1001;
    device.serial = "7000001";
    device.modes = DefaultModes();
    scenario.devices.push_back(device);
    return Parser(scenario).Run(text, error);
}

} // namespace xritesim
