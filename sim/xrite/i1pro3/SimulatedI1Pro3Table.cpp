// The i1iO3 table under the simulated instrument: the table functions, the
// table's options and the operator's presses of the table's button.
#include "SimulatedI1Pro3.h"

#include <algorithm>
#include <cstdio>

#include "ScenarioText.h"
#include "Statuses.h"

namespace xritesim {

namespace {

// What a reading off the patches sees: the sheet's paper.
constexpr float kPaperReflectance = 88.0f;
// A press the program does not read is tried again this often, this long apart.
constexpr int kUnreadPressRetries = 10;
// The tenth unread press in a row is not repeated, so a press that nobody reads holds the operator
// up for at least nine of these pauses, 180 ms, before the script goes on.
constexpr auto kUnreadPressPause = std::chrono::milliseconds(20);

// Two decimals fix the text form of a coordinate: 12.5 becomes "12.50". A text longer than 31
// characters is cut by snprintf instead of running past the buffer.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

std::string SimulatedI1Pro3::PointText(TablePoint point)
{
    return Number(point.x) + "," + Number(point.y);
}

// The comma goes in front of each number but the first, which is recognised by the text still
// being empty: {50, 100} gives "50,100", and an empty vector gives an empty text.
std::string SimulatedI1Pro3::JoinedNumbers(const std::vector<int>& numbers)
{
    std::string text;
    for (int number : numbers)
        text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

// Registration is judged before the device, so until TableRegister has run the answer is kFailure
// whatever the handle was.
int SimulatedI1Pro3::TableUsable(const Device* device) const
{
    if (!tableRegistered_)
        return kFailure;
    return Usable(device);
}

// The caller must hold the lock, and holds it again on return. During the sleep other threads can
// change whatever the mutex guards, so a Device pointer taken before the call has to be looked up
// again afterwards.
void SimulatedI1Pro3::Travel(Lock& lock, int ms)
{
    if (ms <= 0)
        return;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    lock.lock();
}

int SimulatedI1Pro3::WriteTableOption(Device& device, const std::string& key,
                                      const std::string& value)
{
    if (!tableRegistered_)
        return kInvalidKey;
    // The option keeps the text as it was given, because TableScan parses it again with the same
    // range of 1 to 1000. speedsSet_ gets the number, once for each accepted write, repeats
    // included.
    if (key == "I1PRO3T_ScanSpeed") {
        long long speed = 0;
        if (!ParseInt(value, 1, 1000, speed))
            return kInvalidValue;
        device.options[key] = value;
        speedsSet_.push_back(static_cast<int>(speed));
        return kOk;
    }
    if (key != "I1PRO3T_IsVisorCoordinate" && key != "I1PRO3T_HoldPosition" &&
        key != "I1PRO3T_EnableElectrostaticFoil")
        return kInvalidKey;
    if (value != "0" && value != "1")
        return kInvalidValue;
    device.options[key] = value;
    // Writing "1" again is a further cue and restarts the operator's reaction time; writing "0"
    // does not take a cue back.
    if (key == "I1PRO3T_IsVisorCoordinate" && value == "1") {
        // The program waits for corners: the operator may press.
        ++device.visorCues;
        device.visorCueTime = Clock::now();
        // Without a cue TableOperatorTurn answers time_point::max(), a wait without end, so the
        // new cue has to be announced.
        Wake();
    }
    return kOk;
}

// Only the first page counts. A sheet without pages is taken as one line of one patch, so that a
// corner still has a place.
TablePoint SimulatedI1Pro3::CornerPoint(int corner)
{
    ResolveSheet(scenario_);
    const auto& pages = scenario_.sheet.pages;
    const int lines = pages.empty() ? 1 : pages.front().lineCount;
    const int patches = pages.empty() ? 1 : pages.front().patchesPerLine;
    return table_.Corner(corner, lines, patches);
}

// The paper is the starting value and stays when the point misses the patches or the sheet has no
// pages. The spot's line and position are used as indices only when onPatch is set.
Spectrum SimulatedI1Pro3::TableSpectrum(TablePoint point)
{
    ResolveSheet(scenario_);
    const auto& pages = scenario_.sheet.pages;
    Spectrum spectrum;
    spectrum.fill(kPaperReflectance);
    if (!pages.empty()) {
        const SheetPage& page = pages.front();
        const TableSpot spot = table_.SpotAt(point, page.lineCount, page.patchesPerLine);
        if (spot.onPatch)
            spectrum = page.lines[static_cast<std::size_t>(spot.line)]
                                 [static_cast<std::size_t>(spot.position)];
    }
    const float amplitude = static_cast<float>(scenario_.noise);
    // Noise is added to paper and patches alike. The clamp keeps dark samples from going negative:
    // 0.3 with a noise of -0.5 gives 0, not -0.2.
    for (float& value : spectrum)
        value = std::max(0.0f, value + noise_.Next(amplitude));
    return spectrum;
}

// --- the table functions --------------------------------------------------------

int SimulatedI1Pro3::TableConnectionStatus(I1Pro3DeviceHandle handle)
{
    Lock lock(mutex_);
    Count("GetConnectionStatus");
    const Device* device = Find(handle);
    // An unknown handle and an unplugged device both answer 0. Registration is not asked for here,
    // so the status can be read before TableRegister.
    const int state = device && device->present ? device->config.connection : 0;
    Trace("I1PRO3_GetConnectionStatus " + std::to_string(handle) + " -> " + std::to_string(state));
    return state;
}

int SimulatedI1Pro3::TableRegister()
{
    Lock lock(mutex_);
    Count("RegisterTableExtensions");
    tableRegistered_ = true;
    Trace("I1PRO3_RegisterTableExtensions -> 0");
    return kOk;
}

int SimulatedI1Pro3::TableSetPosition(I1Pro3DeviceHandle handle, float x, float y)
{
    Lock lock(mutex_);
    Count("SetPosition");
    HoldHere(lock, "SetPosition", "");
    Device* device = Touch(handle);
    int status = TableUsable(device);
    const TablePoint point{x, y};
    if (status == kOk && !Injected("SetPosition", "", status)) {
        const bool visor = device->options["I1PRO3T_IsVisorCoordinate"] == "1";
        const TablePoint aperture = visor ? table_.ApertureForVisor(point) : point;
        Travel(lock, table_.MoveMs(aperture));
        status = TableUsable(Find(handle));
        if (status == kOk)
            table_.PlaceAperture(aperture);
    }
    Trace("I1PRO3_SetPosition " + std::to_string(handle) + " " + PointText(point) + " -> " +
          std::to_string(status));
    return status;
}

int SimulatedI1Pro3::TableGetPosition(I1Pro3DeviceHandle handle, float* x, float* y)
{
    Lock lock(mutex_);
    Count("GetPosition");
    HoldHere(lock, "GetPosition", "");
    Device* device = Touch(handle);
    int status = TableUsable(device);
    TablePoint point;
    if (status == kOk && !Injected("GetPosition", "", status)) {
        if (!x || !y) {
            status = kInvalidValue;
        } else {
            const bool visor = device->options["I1PRO3T_IsVisorCoordinate"] == "1";
            point = visor ? table_.Visor() : table_.Aperture();
            *x = static_cast<float>(point.x);
            *y = static_cast<float>(point.y);
        }
    }
    Trace("I1PRO3_GetPosition " + std::to_string(handle) + " -> " + std::to_string(status) +
          (status == kOk ? " " + PointText(point) : ""));
    return status;
}

int SimulatedI1Pro3::TableScan(I1Pro3DeviceHandle handle, float x0, float y0, float x1, float y1)
{
    Lock lock(mutex_);
    Count("Scan");
    HoldHere(lock, "Scan", "");
    Device* device = Touch(handle);
    const TablePoint from{x0, y0};
    const TablePoint to{x1, y1};
    int status = TableUsable(device);
    long long speed = 0;
    long long patches = 0;
    if (status == kOk && !Injected("Scan", "", status)) {
        const ModeConfig* mode = CurrentMode(*device);
        // The order of the checks picks the status.
        if (!mode || !IsScanMode(mode->name))
            status = kInvalidValue; // NOLINT(bugprone-branch-clone)
        else if (!device->calibrated.count(mode->name))
            status = kNotCalibrated;
        else if (!ParseInt(device->options["PatchesPerLine"], 1, 10000, patches) ||
                 !ParseInt(device->options["I1PRO3T_ScanSpeed"], 1, 1000, speed))
            status = kInvalidValue;
    }
    if (status == kOk) {
        scanSpeeds_.push_back(static_cast<int>(speed));
        const bool fails = table_.ScanFails(static_cast<int>(speed));
        // To the scan's start, then (unless the head cannot keep up) along it.
        Travel(lock, table_.MoveMs(from) +
                         (fails ? 0 : table_.ScanMs(from, to, static_cast<int>(speed))));
        device = Find(handle);
        status = TableUsable(device);
        if (status == kOk) {
            device->samples.clear();
            table_.PlaceAperture(fails ? from : to);
            if (fails) {
                status = table_.Config().failStatus;
            } else {
                for (TablePoint point : table_.ScanPoints(from, to, static_cast<int>(patches)))
                    device->samples.push_back(TableSpectrum(point));
            }
        }
    }
    Trace("I1PRO3_Scan " + std::to_string(handle) + " " + PointText(from) + " " + PointText(to) +
          " speed " + std::to_string(speed) + " -> " + std::to_string(status));
    return status;
}

int SimulatedI1Pro3::TableHome(I1Pro3DeviceHandle handle)
{
    Lock lock(mutex_);
    Count("MoveToHomePosition");
    HoldHere(lock, "MoveToHomePosition", "");
    Touch(handle);
    int status = TableUsable(Find(handle));
    if (status == kOk && !Injected("MoveToHomePosition", "", status)) {
        Travel(lock, table_.MoveMs(table_.Config().home));
        status = TableUsable(Find(handle));
        if (status == kOk) {
            table_.PlaceAperture(table_.Config().home);
            ++homes_;
        }
    }
    Trace("I1PRO3_MoveToHomePosition " + std::to_string(handle) + " -> " + std::to_string(status));
    return status;
}

// --- the operator at the table ------------------------------------------------------

TablePoint SimulatedI1Pro3::PressPoint(const Step& step)
{
    if (step.kind == StepKind::Press)
        return step.point;
    // Only x is shifted; y is kept from the last press. After a press at (100, 40), a step with x
    // = 5 presses at (105, 40).
    if (step.kind == StepKind::Near) {
        const TablePoint last = operator_.lastPress.value_or(table_.Visor());
        return {last.x + step.point.x, last.y};
    }
    // A negative value stands for the next corner in turn.
    return CornerPoint(step.value >= 0 ? step.value : operator_.nextCorner);
}

// A returned time means that the press is not due before then. nullopt means that a press was
// made; whether the step is finished shows in operator_.step, which advances only then.
std::optional<SimulatedI1Pro3::Clock::time_point>
SimulatedI1Pro3::TableOperatorTurn(Lock& lock, Device& device, const Step& step)
{
    // Presses wait until the program has made the visor the head's point
    // (it teaches corners), and the operator has had a moment.
    if (device.visorCues == 0)
        return Clock::time_point::max();
    const auto now = Clock::now();
    const auto ready = std::max(device.visorCueTime + std::chrono::milliseconds(scenario_.reactMs),
                                operator_.notBefore);
    if (now < ready)
        return ready;
    const TablePoint point = PressPoint(step);
    // Copied because the program can call back into the table during Deliver; device is not used
    // after it.
    const I1Pro3DeviceHandle handle = device.config.handle;
    // The operator slides the head by hand until the visor is over the point.
    table_.PlaceAperture(table_.ApertureForVisor(point));
    Trace("press " + PointText(point));
    const int readsBefore = calls_["GetPosition"];
    Deliver(lock, handle, I1PRO3_EVENT_MEASUREMENT);
    const auto after = Clock::now();
    // The counter grows only when the press went unread. Unread presses one to nine return here
    // with the step unchanged; the tenth falls through and the step counts as done.
    if (calls_["GetPosition"] == readsBefore && ++operator_.ignored < kUnreadPressRetries) {
        // Nobody looked where the head is (the program is not teaching yet):
        // the operator presses again a moment later.
        operator_.notBefore = after + kUnreadPressPause;
        return std::nullopt;
    }
    operator_.ignored = 0;
    ++operator_.step;
    operator_.lastPress = point;
    // The corners go round 0, 1, 2 and back to 0. An explicit corner moves the sequence along:
    // after corner 1 comes 2. Other kinds of step leave it alone.
    if (step.kind == StepKind::Corner)
        operator_.nextCorner = ((step.value >= 0 ? step.value : operator_.nextCorner) + 1) % 3;
    operator_.notBefore = after + std::chrono::milliseconds(scenario_.reactMs);
    return std::nullopt;
}

} // namespace xritesim
