#include "SimulatedI1Pro3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ScenarioText.h"
#include "Statuses.h"

namespace xritesim {

namespace {

constexpr const char* kScenarioVariable = "I1PRO3SIM_SCENARIO";
constexpr const char* kScenarioFileVariable = "I1PRO3SIM_SCENARIO_FILE";
constexpr const char* kSucceeded = "IndicatorLedSucceeded";
constexpr auto kIgnoredRetry = std::chrono::milliseconds(20);
constexpr int kIgnoredLimit = 250; // about five seconds of passes nobody reads

const std::set<std::string> kRecognitions = {"RecognitionBasic", "RecognitionPositionDark",
                                             "RecognitionPositionLight", "RecognitionOff"};
const std::set<std::string> kIndicators = {"IndicatorLedSucceeded", "IndicatorLedFailed",
                                           "IndicatorLedOff"};

// The parts M0 and M1 become "M0;M1", without a delimiter at the end.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ";") + part;
    return text;
}

std::string Text(const char* text)
{
    return text ? text : "(null)";
}

int CopyText(const std::string& text, char* buffer, unsigned int size)
{
    // One byte more than the text is needed for the terminating zero: "M0" takes 3. When the room
    // is short the buffer stays untouched.
    if (!buffer || size < text.size() + 1)
        return kBufferTooSmall;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return kOk;
}

} // namespace

SimulatedI1Pro3& SimulatedI1Pro3::Instance()
{
    // A local static is built once even when several threads make the first call, and it is
    // destroyed when the library goes away.
    static SimulatedI1Pro3 instance;
    return instance;
}

SimulatedI1Pro3::SimulatedI1Pro3()
{
    std::string fault;
    Scenario scenario;
    auto text = ScenarioFromEnvironment(kScenarioVariable, kScenarioFileVariable, fault);
    // A failed parse can leave a half-filled scenario behind, so it is replaced. The fault goes on
    // to Reset, which reports it.
    if (fault.empty() && !ParseScenario(text.value_or(""), scenario, fault))
        scenario = Scenario();
    Lock lock(mutex_);
    Reset(scenario, fault, lock);
}

SimulatedI1Pro3::~SimulatedI1Pro3()
{
    Lock lock(mutex_);
    stop_ = true;
    // Gets the event thread out of its wait so that it sees stop_.
    Wake();
    // A delivery under way ends before the library goes away.
    changed_.wait(lock, [this] { return !inCallback_; });
    // Joined after the unlock, because the thread needs the mutex once more to leave its loop.
    std::thread thread = std::move(thread_);
    lock.unlock();
    if (thread.joinable())
        thread.join();
}

void SimulatedI1Pro3::Reset(const Scenario& scenario, const std::string& fault, Lock& lock)
{
    StopEventThread(lock);
    scenario_ = scenario;
    fault_ = fault;
    if (!fault_.empty()) {
        std::fprintf(stderr, "i1Pro3 stand-in: %s\n", fault_.c_str());
        std::fflush(stderr);
        scenario_.devices.clear();
    }
    devices_.clear();
    for (const DeviceConfig& config : scenario_.devices) {
        Device device;
        device.config = config;
        ResetDeviceOptions(device);
        devices_.push_back(device);
    }
    listed_.clear();
    globals_ = {{"OnMeasurementSuccessNoLedIndication", "0"}};
    calls_.clear();
    failures_ = scenario_.failures;
    trace_.Open(scenario_.tracePath);
    threadJournal_.Open(scenario_.threadsPath);
    callers_.clear();
    // A held call goes on; its device lookup comes after the latch.
    latch_ = xritesim::CallLatch();
    eventsHeld_ = false;
    changed_.notify_all();
    noise_.Reseed(scenario_.seed);
    operator_ = Operator();
    passes_ = 0;
    table_.Configure(scenario_.table);
    tableRegistered_ = false;
    speedsSet_.clear();
    scanSpeeds_.clear();
    homes_ = 0;
    callback_ = nullptr;
    context_ = nullptr;
    queue_.clear();
}

// Brings the options back to their defaults and forgets calibrations, samples and an unread pass.
// It runs at every successful open, so each session has to calibrate anew. The open and present
// flags, the cues and the indicator counters are left as they are.
void SimulatedI1Pro3::ResetDeviceOptions(Device& device)
{
    device.options.clear();
    const auto& modes = device.config.modes;
    // A device without modes gets no MeasurementMode at all, and CurrentMode then answers null.
    if (!modes.empty()) {
        device.options["MeasurementMode"] = modes.front().name;
        if (!modes.front().resultIndexes.empty())
            device.options["ResultIndexKey"] = modes.front().resultIndexes.front();
    }
    device.options["RecognitionKey"] = "RecognitionOff";
    device.options["IndicatorLedKey"] = "IndicatorLedOff";
    device.options["I1PRO3T_ScanSpeed"] = scenario_.table.scanSpeed;
    device.options["I1PRO3T_IsVisorCoordinate"] = "0";
    device.options["I1PRO3T_HoldPosition"] = "1";
    device.options["I1PRO3T_EnableElectrostaticFoil"] = "0";
    device.calibrated.clear();
    device.samples.clear();
    device.pass.reset();
}

// The pointer leads into devices_, which Reset refills. Look the device up again after any step
// that frees the lock.
SimulatedI1Pro3::Device* SimulatedI1Pro3::Find(I1Pro3DeviceHandle handle)
{
    for (Device& device : devices_)
        if (device.config.handle == handle)
            return &device;
    return nullptr;
}

SimulatedI1Pro3::Device* SimulatedI1Pro3::Touch(I1Pro3DeviceHandle handle)
{
    Device* device = Find(handle);
    // OperatorTurn counts the operator's reaction time from this moment, so a program that keeps
    // calling holds the operator back.
    if (device)
        device->lastCall = Clock::now();
    return device;
}

int SimulatedI1Pro3::Usable(const Device* device) const
{
    // Tested before the plug: a device that is both closed and unplugged answers kInvalidHandle,
    // and kDeviceGone is for open ones.
    if (!device || !device->open)
        return kInvalidHandle;
    if (!device->present)
        return kDeviceGone;
    return kOk;
}

// The first matching entry that has not run out decides. With times 2 it fails two calls, and from
// the third on the next matching entry, if there is one, gets its turn. A negative count stays as
// it is. The status is written only when the answer is true.
bool SimulatedI1Pro3::Injected(const char* call, const std::string& key, int& status)
{
    for (Failure& failure : failures_) {
        if (failure.call != call || failure.times == 0)
            continue;
        if (!failure.key.empty() && failure.key != key)
            continue;
        if (failure.times > 0)
            --failure.times;
        status = failure.status;
        return true;
    }
    return false;
}

const ModeConfig* SimulatedI1Pro3::CurrentMode(const Device& device) const
{
    auto it = device.options.find("MeasurementMode");
    if (it == device.options.end())
        return nullptr;
    for (const ModeConfig& mode : device.config.modes)
        if (mode.name == it->second)
            return &mode;
    return nullptr;
}

std::string SimulatedI1Pro3::ReadOption(const Device& device, const std::string& key,
                                        bool& known) const
{
    known = true;
    if (key == "DeviceTypeKey")
        return device.config.type;
    if (key == "HWRevision")
        return device.config.revision;
    if (key == "SerialNumber")
        return device.config.serial;
    if (key == "AvailableMeasurementModes") {
        std::vector<std::string> names;
        for (const ModeConfig& mode : device.config.modes)
            names.push_back(mode.name);
        return Joined(names);
    }
    if (key == "AvailableResultIndexesKey") {
        const ModeConfig* mode = CurrentMode(device);
        return mode ? Joined(mode->resultIndexes) : std::string();
    }
    // The table's options stay unknown until the table functions have been registered.
    if (IsTableKey(key) && !tableRegistered_) {
        known = false;
        return std::string();
    }
    auto it = device.options.find(key);
    if (it != device.options.end())
        return it->second;
    // PatchesPerLine has no default, yet reading it before it was set is no error and gives an
    // empty text. Other keys that are not stored are unknown.
    known = key == "PatchesPerLine";
    return std::string();
}

// Each value is checked before it is stored, so a refused one leaves the old value in force.
int SimulatedI1Pro3::WriteOption(Device& device, const std::string& key, const std::string& value)
{
    if (IsTableKey(key))
        return WriteTableOption(device, key, value);
    if (key == "MeasurementMode") {
        auto& modes = device.config.modes;
        auto mode = std::find_if(modes.begin(), modes.end(),
                                 [&](const ModeConfig& m) { return m.name == value; });
        if (mode == modes.end())
            return kInvalidValue;
        device.options[key] = value;
        // The result index is kept if the new mode has it too, otherwise the mode's first one is
        // taken. With the default modes, going from ReflectanceScan with M2 to EmissionSpot gives
        // M0, and going back keeps M0.
        const auto& indexes = mode->resultIndexes;
        if (std::find(indexes.begin(), indexes.end(), device.options["ResultIndexKey"]) ==
            indexes.end())
            device.options["ResultIndexKey"] = indexes.empty() ? "" : indexes.front();
        return kOk;
    }
    if (key == "ResultIndexKey") {
        // The allowed indexes are those of the current mode, so the program has to choose the mode
        // first.
        const ModeConfig* mode = CurrentMode(device);
        if (!mode || std::find(mode->resultIndexes.begin(), mode->resultIndexes.end(), value) ==
                         mode->resultIndexes.end())
            return kInvalidValue;
        device.options[key] = value;
        return kOk;
    }
    if (key == "RecognitionKey") {
        if (!kRecognitions.count(value))
            return kInvalidValue;
        device.options[key] = value;
        if (value == "RecognitionBasic") {
            // The program has set up a hand scan: the operator may start.
            ++device.cues;
            device.cueTime = Clock::now();
            // The event thread may be waiting without a deadline for the first cue and has to look
            // at the plan again.
            Wake();
        }
        return kOk;
    }
    if (key == "IndicatorLedKey") {
        if (!kIndicators.count(value))
            return kInvalidValue;
        device.options[key] = value;
        device.indicator = value;
        // Counts each write, also of the value already set. PassOver needs this to tell a fresh
        // verdict from one left over from the line before.
        ++device.indicatorSets;
        return kOk;
    }
    if (key == "PatchesPerLine") {
        long long count = 0;
        if (!ParseInt(value, 1, 10000, count))
            return kInvalidValue;
        device.options[key] = value;
        return kOk;
    }
    return kInvalidKey;
}

// --- the instrument functions ------------------------------------------------

int SimulatedI1Pro3::GetDevices(const I1Pro3DeviceHandle** devices, unsigned int* count)
{
    Lock lock(mutex_);
    Count("GetDevices");
    int status = kOk;
    if (!devices || !count)
        status = kInvalidValue;
    else if (!fault_.empty())
        status = kFailure;
    else if (!Injected("GetDevices", "", status)) {
        // Unplugged devices are left out, open ones stay in. An empty list is answered with a null
        // pointer and count 0.
        listed_.clear();
        for (const Device& device : devices_)
            if (device.present)
                listed_.push_back(device.config.handle);
        *devices = listed_.empty() ? nullptr : listed_.data();
        *count = static_cast<unsigned int>(listed_.size());
    }
    Trace("I1PRO3_GetDevices -> " + std::to_string(status) +
          (status == kOk ? " count " + std::to_string(listed_.size()) : ""));
    return status;
}

int SimulatedI1Pro3::OpenDevice(I1Pro3DeviceHandle handle)
{
    int status = kOk;
    {
        Lock lock(mutex_);
        Count("OpenDevice");
        HoldHere(lock, "OpenDevice", "");
        Device* device = Touch(handle);
        if (Injected("OpenDevice", "", status)) {
        } else if (!device) {
            status = kInvalidHandle;
        } else if (!device->present) {
            status = kDeviceGone;
        } else if (device->open) {
            status = kAlreadyOpen;
        } else if (device->config.openStatus != 0) {
            status = device->config.openStatus;
        } else {
            ResetDeviceOptions(*device);
            device->open = true;
            Wake();
        }
        Trace("I1PRO3_OpenDevice " + std::to_string(handle) + " -> " + std::to_string(status));
    }
    if (status == kOk)
        EnsureEventThread();
    return status;
}

int SimulatedI1Pro3::CloseDevice(I1Pro3DeviceHandle handle)
{
    Lock lock(mutex_);
    Count("CloseDevice");
    HoldHere(lock, "CloseDevice", "");
    Device* device = Touch(handle);
    int status = kOk;
    if (Injected("CloseDevice", "", status)) {
    } else if (!device || !device->open) {
        status = kInvalidHandle;
    } else {
        // An unplugged device is released like any other.
        device->open = false;
        device->pass.reset();
    }
    Trace("I1PRO3_CloseDevice " + std::to_string(handle) + " -> " + std::to_string(status));
    return status;
}

int SimulatedI1Pro3::GetOption(I1Pro3DeviceHandle handle, const char* key, char* buffer,
                               unsigned int* size)
{
    Lock lock(mutex_);
    Count("GetOption");
    HoldHere(lock, "GetOption", Text(key));
    Device* device = Touch(handle);
    std::string name = Text(key);
    int status = Usable(device);
    bool known = false;
    std::string value;
    if (status == kOk && !Injected("GetOption", name, status)) {
        value = ReadOption(*device, name, known);
        if (!key || !size || !known)
            status = key && size ? kInvalidKey : kInvalidValue;
        else if (!buffer)
            *size = static_cast<unsigned int>(value.size() + 1);
        else
            status = CopyText(value, buffer, *size);
    }
    Trace("I1PRO3_GetOption " + std::to_string(handle) + " " + name + (buffer ? "" : " (size)") +
          " -> " + std::to_string(status) + (status == kOk && buffer ? " " + value : ""));
    return status;
}

int SimulatedI1Pro3::SetOption(I1Pro3DeviceHandle handle, const char* key, const char* value)
{
    Lock lock(mutex_);
    Count("SetOption");
    HoldHere(lock, "SetOption", Text(key));
    Device* device = Touch(handle);
    std::string name = Text(key);
    int status = Usable(device);
    if (status == kOk && !Injected("SetOption", name, status))
        status = key && value ? WriteOption(*device, name, value) : kInvalidValue;
    Trace("I1PRO3_SetOption " + std::to_string(handle) + " " + name + "=" + Text(value) + " -> " +
          std::to_string(status));
    return status;
}

int SimulatedI1Pro3::SetGlobalOption(const char* key, const char* value)
{
    Lock lock(mutex_);
    Count("SetGlobalOption");
    std::string name = Text(key);
    std::string text = Text(value);
    int status = kOk;
    bool reset = false;
    if (Injected("SetGlobalOption", name, status)) {
    } else if (!key || !value) {
        status = kInvalidValue;
    } else if (name == "OnMeasurementSuccessNoLedIndication") {
        status = text == "0" || text == "1" ? kOk : kInvalidValue;
        if (status == kOk)
            globals_[name] = text;
    } else if (name == "Reset") {
        status = text == "All" ? kOk : kInvalidValue;
        // Only noted here, since stopping the thread can free the lock. The sessions are closed
        // after the call has been traced, and the registered handler stays.
        reset = status == kOk;
    } else {
        status = kInvalidKey;
    }
    Trace("I1PRO3_SetGlobalOption " + name + "=" + text + " -> " + std::to_string(status));
    if (reset) {
        // The library forgets its sessions: every device is closed and the
        // event thread ends (it starts again with the next open device).
        for (Device& device : devices_) {
            device.open = false;
            ResetDeviceOptions(device);
        }
        StopEventThread(lock);
    }
    return status;
}

int SimulatedI1Pro3::Calibrate(I1Pro3DeviceHandle handle)
{
    Lock lock(mutex_);
    Count("Calibrate");
    HoldHere(lock, "Calibrate", "");
    Device* device = Touch(handle);
    int status = Usable(device);
    const ModeConfig* mode = device ? CurrentMode(*device) : nullptr;
    if (status == kOk && !Injected("Calibrate", "", status)) {
        if (!mode)
            status = kInvalidValue;
        else
            device->calibrated.insert(mode->name);
    }
    Trace("I1PRO3_Calibrate " + std::to_string(handle) + (mode ? " " + mode->name : "") + " -> " +
          std::to_string(status));
    return status;
}

int SimulatedI1Pro3::TriggerMeasurement(I1Pro3DeviceHandle handle)
{
    Lock lock(mutex_);
    Count("TriggerMeasurement");
    HoldHere(lock, "TriggerMeasurement", "");
    Device* device = Touch(handle);
    const ModeConfig* spotMode = device ? CurrentMode(*device) : nullptr;
    if (tableRegistered_ && spotMode && !IsScanMode(spotMode->name) && Usable(device) == kOk) {
        // A spot reading on the table takes its time.
        Travel(lock, table_.SpotMs());
        device = Find(handle);
    }
    int status = Usable(device);
    if (status == kOk && !Injected("TriggerMeasurement", "", status)) {
        const ModeConfig* mode = CurrentMode(*device);
        device->samples.clear();
        if (!mode) {
            status = kInvalidValue;
        } else if (!device->calibrated.count(mode->name)) {
            status = kNotCalibrated;
            device->pass.reset();
        } else if (IsScanMode(mode->name)) {
            // A hand scan: read what the last pass recorded.
            if (device->pass) {
                device->samples = std::move(*device->pass);
                device->pass.reset();
            } else {
                status = kNoMeasurement;
            }
        } else if (tableRegistered_) {
            // A spot reading of whatever lies under the aperture.
            device->samples.push_back(TableSpectrum(table_.Aperture()));
        } else {
            // A spot reading of the patch under the aperture.
            device->samples = LineSpectra(operator_.page, operator_.line, 0);
            device->samples.resize(std::min<std::size_t>(device->samples.size(), 1));
        }
    }
    Trace("I1PRO3_TriggerMeasurement " + std::to_string(handle) + " -> " + std::to_string(status) +
          (status == kOk ? " samples " + std::to_string(device->samples.size()) : ""));
    return status;
}

unsigned int SimulatedI1Pro3::GetNumberOfAvailableSamples(I1Pro3DeviceHandle handle)
{
    Lock lock(mutex_);
    Count("GetNumberOfAvailableSamples");
    Device* device = Touch(handle);
    unsigned int count =
        Usable(device) == kOk ? static_cast<unsigned int>(device->samples.size()) : 0;
    Trace("I1PRO3_GetNumberOfAvailableSamples " + std::to_string(handle) + " -> " +
          std::to_string(count));
    return count;
}

int SimulatedI1Pro3::GetSpectrum(I1Pro3DeviceHandle handle, float* spectrum,
                                 unsigned int sampleIndex)
{
    Lock lock(mutex_);
    Count("GetSpectrum");
    HoldHere(lock, "GetSpectrum", "");
    Device* device = Touch(handle);
    int status = Usable(device);
    if (status == kOk && !Injected("GetSpectrum", "", status)) {
        if (!spectrum)
            status = kInvalidValue;
        else if (sampleIndex >= device->samples.size())
            status = kSampleOutOfRange;
        else
            std::memcpy(spectrum, device->samples[sampleIndex].data(), sizeof(I1Pro3Spectrum));
    }
    Trace("I1PRO3_GetSpectrum " + std::to_string(handle) + " " + std::to_string(sampleIndex) +
          " -> " + std::to_string(status));
    return status;
}

int SimulatedI1Pro3::RegisterDeviceEventHandler(I1Pro3DeviceEventCallback callback, void* context)
{
    Lock lock(mutex_);
    Count("RegisterDeviceEventHandler");
    // Changed together under the mutex, and Deliver copies both under it, so a callback is not
    // called with the context of another.
    callback_ = callback;
    context_ = context;
    Trace(std::string("I1PRO3_RegisterDeviceEventHandler ") + (callback ? "set" : "none") +
          " -> 0");
    // Whoever takes the handler away may free its context afterwards: let a
    // delivery under way end first (unless it is that delivery which asks).
    if (!callback && std::this_thread::get_id() != threadId_)
        changed_.wait(lock, [this] { return !inCallback_; });
    return kOk;
}

// --- test controls -------------------------------------------------------------

int SimulatedI1Pro3::Load(const std::string& scenarioText)
{
    // Parsed before the mutex is taken, so reading a chart file does not hold up the program's
    // calls.
    Scenario scenario;
    std::string fault;
    if (!ParseScenario(scenarioText, scenario, fault))
        scenario = Scenario();
    Lock lock(mutex_);
    Reset(scenario, fault, lock);
    return fault.empty() ? kOk : kFailure;
}

void SimulatedI1Pro3::RaiseEvent(I1Pro3DeviceHandle device, int event)
{
    {
        Lock lock(mutex_);
        // The handle is not checked, so a test can raise events for devices that do not exist.
        // Queued events go ahead of the operator's next step.
        queue_.push_back({device, event});
        Wake();
    }
    EnsureEventThread();
}

void SimulatedI1Pro3::Unplug(I1Pro3DeviceHandle handle)
{
    {
        Lock lock(mutex_);
        if (Device* device = Find(handle))
            device->present = false;
        // The device is gone for the program's calls from now on, even before the handler hears of
        // it. It remains open until the program closes it.
        queue_.push_back({handle, I1PRO3_EVENT_DEVICE_REMOVED});
        Wake();
    }
    EnsureEventThread();
}

int SimulatedI1Pro3::WaitIdle(unsigned int timeoutMs)
{
    Lock lock(mutex_);
    // Holds at once if the thread already rests. Otherwise each change wakes the wait to test
    // again, until the time is up.
    bool idle =
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return IsIdle(); });
    return idle ? kOk : kFailure;
}

void SimulatedI1Pro3::Count(const char* call)
{
    ++calls_[call];
    const std::thread::id caller = std::this_thread::get_id();
    auto known = std::find(callers_.begin(), callers_.end(), caller);
    if (known == callers_.end())
        known = callers_.insert(callers_.end(), caller);
    threadJournal_.Line(std::string("I1PRO3_") + call + " thread " +
                        std::to_string(known - callers_.begin() + 1));
}

void SimulatedI1Pro3::HoldHere(Lock& lock, const char* call, const std::string& key)
{
    latch_.HoldHere(lock, changed_, call, key);
}

void SimulatedI1Pro3::HoldCall(const std::string& call, const std::string& key, unsigned int nth)
{
    Lock lock(mutex_);
    latch_.Arm(call, key, nth, changed_);
}

int SimulatedI1Pro3::WaitHeld(unsigned int timeoutMs)
{
    Lock lock(mutex_);
    return latch_.WaitHeld(lock, changed_, timeoutMs) ? kOk : kFailure;
}

void SimulatedI1Pro3::Release()
{
    Lock lock(mutex_);
    latch_.Release(changed_);
}

void SimulatedI1Pro3::HoldEvents(bool hold)
{
    Lock lock(mutex_);
    eventsHeld_ = hold;
    changed_.notify_all();
}

bool SimulatedI1Pro3::IsIdle() const
{
    if (inCallback_ || !queue_.empty())
        return false;
    // waitingForChange_ is set when the thread waits without a deadline. A pause or a reaction
    // time still running therefore counts as busy, while a thread that has ended counts as idle.
    return !running_ || waitingForChange_;
}

int SimulatedI1Pro3::GetState(const std::string& key, char* buffer, unsigned int size)
{
    // Neither counted nor traced, and it does not touch the device, so a test can poll without
    // delaying the operator.
    Lock lock(mutex_);
    std::string value;
    auto colon = key.find(':');
    // "calls:GetOption" gives the name "calls" and the argument "GetOption". Without a colon the
    // whole key is the name.
    std::string name = key.substr(0, colon);
    std::string arg = colon == std::string::npos ? "" : key.substr(colon + 1);
    // The indicator and option keys look at the first device of the scenario, while "open" counts
    // all devices.
    const Device* first = devices_.empty() ? nullptr : &devices_.front();
    if (name == "indicator")
        value = first ? first->indicator : "";
    else if (name == "indicators")
        value = std::to_string(first ? first->indicatorSets : 0);
    else if (name == "open")
        value = std::to_string(std::count_if(devices_.begin(), devices_.end(),
                                             [](const Device& d) { return d.open; }));
    else if (name == "passes")
        value = std::to_string(passes_);
    else if (name == "position")
        value = operator_.sheetDone
                    ? "done"
                    : std::to_string(operator_.page) + ":" + std::to_string(operator_.line);
    else if (name == "calls")
        value = std::to_string(calls_.count(arg) ? calls_.at(arg) : 0);
    else if (name == "option" && first) {
        // An option that is not known reads as an empty text here, not as an error.
        bool known = false;
        value = ReadOption(*first, arg, known);
    } else if (name == "global")
        value = globals_.count(arg) ? globals_.at(arg) : "";
    else if (name == "thread")
        value = running_ ? "running" : "stopped";
    else if (name == "head")
        value = PointText(table_.Aperture());
    else if (name == "visor")
        value = PointText(table_.Visor());
    else if (name == "corner") {
        long long corner = 0;
        if (!ParseInt(arg, 0, 2, corner))
            return kInvalidKey;
        value = PointText(CornerPoint(static_cast<int>(corner)));
    } else if (name == "homes")
        value = std::to_string(homes_);
    else if (name == "speeds")
        value = JoinedNumbers(speedsSet_);
    else if (name == "scans")
        value = JoinedNumbers(scanSpeeds_);
    else
        return kInvalidKey;
    return CopyText(value, buffer, size);
}

// --- the event thread ------------------------------------------------------------

void SimulatedI1Pro3::Wake()
{
    // The caller holds the mutex. Clearing the flag before the thread has even woken keeps
    // WaitIdle from reporting rest while there is new work.
    waitingForChange_ = false;
    changed_.notify_all();
}

void SimulatedI1Pro3::EnsureEventThread()
{
    // Call this without the mutex. A thread that has ended must still be joined before its place
    // is taken, since assigning over a joinable std::thread ends the process.
    std::thread finished;
    {
        Lock lock(mutex_);
        if (running_) {
            stop_ = false; // a stop asked for during a delivery is called off
            return;
        }
        finished = std::move(thread_);
    }
    if (finished.joinable())
        finished.join(); // it has left its loop already
    Lock lock(mutex_);
    // Asked again because the mutex was free during the join and another caller may have started
    // the thread meanwhile.
    if (running_) {
        stop_ = false;
        return;
    }
    stop_ = false;
    running_ = true;
    waitingForChange_ = false;
    thread_ = std::thread([this] { EventLoop(); });
    // The new thread stops at the mutex held here, so the id is set before the loop does anything.
    // It is kept apart from thread_, which may be moved out while the thread still runs.
    threadId_ = thread_.get_id();
}

// Expects the mutex held and returns with it held, but frees it during the join. stop_ stays set
// afterwards, until EnsureEventThread clears it.
void SimulatedI1Pro3::StopEventThread(Lock& lock)
{
    stop_ = true;
    Wake();
    // The event thread cannot wait for itself, and a delivery under way may
    // be waiting for the caller: then the thread ends on its own afterwards
    // and is collected by the next start or by the destructor.
    if (std::this_thread::get_id() == threadId_ || inCallback_)
        return;
    // Moved out while the mutex is held, so that no other caller can join the same thread. The
    // mutex is then freed because the loop needs it to end.
    std::thread thread = std::move(thread_);
    lock.unlock();
    if (thread.joinable())
        thread.join();
    lock.lock();
}

void SimulatedI1Pro3::EventLoop()
{
    Lock lock(mutex_);
    while (!stop_) {
        if (eventsHeld_) {
            // Nothing is delivered and the operator waits until the test lets go.
            changed_.wait(lock);
            continue;
        }
        if (!queue_.empty()) {
            Event event = queue_.front();
            queue_.pop_front();
            Deliver(lock, event.device, event.event);
            continue;
        }
        auto until = OperatorTurn(lock);
        if (!until || stop_)
            continue;
        if (*until == Clock::time_point::max()) {
            waitingForChange_ = true;
            changed_.notify_all(); // for WaitIdle
            changed_.wait(lock);
        } else {
            changed_.wait_until(lock, *until);
        }
    }
    running_ = false;
    changed_.notify_all();
}

// Calls the program's handler on the event thread. The mutex must be free meanwhile, since the
// handler calls back into functions that take it and would otherwise wait forever. Whatever the
// caller read before, device pointers above all, may be out of date afterwards.
void SimulatedI1Pro3::Deliver(Lock& lock, I1Pro3DeviceHandle device, int event)
{
    Trace("event " + std::to_string(event) + " device " + std::to_string(device) +
          (callback_ ? "" : " (no handler)"));
    // Without a handler the event is traced and lost, it is not kept for later.
    if (!callback_)
        return;
    // Copied while the mutex is held, because the program may register another handler during the
    // call.
    I1Pro3DeviceEventCallback callback = callback_;
    void* context = context_;
    bool mark = scenario_.mark;
    inCallback_ = true;
    lock.unlock();
    if (mark) {
        std::fprintf(stderr, "i1Pro3 stand-in: event %d\n", event);
        std::fflush(stderr);
    }
    auto begin = Clock::now();
    callback(device, event, context);
    if (mark) {
        std::chrono::duration<double, std::milli> took = Clock::now() - begin;
        std::fprintf(stderr, "i1Pro3 stand-in: event %d handled in %.3f ms\n", event, took.count());
        std::fflush(stderr);
    }
    lock.lock();
    inCallback_ = false;
    // Lets go those who wait for the end of a delivery: the destructor, WaitIdle and a caller
    // taking the handler away.
    changed_.notify_all();
}

SimulatedI1Pro3::Device* SimulatedI1Pro3::OperatorDevice()
{
    // With several instruments open the operator uses the first in scenario order, whichever was
    // opened first.
    for (Device& device : devices_)
        if (device.open && device.present)
            return &device;
    return nullptr;
}

std::vector<Spectrum> SimulatedI1Pro3::LineSpectra(int page, int line, int missing)
{
    // Works on a copy of the line, so the sheet keeps its clean values. A page or line outside the
    // sheet gives an empty list, which still counts as a pass.
    std::vector<Spectrum> spectra;
    ResolveSheet(scenario_);
    const auto& pages = scenario_.sheet.pages;
    if (page < 0 || page >= static_cast<int>(pages.size()))
        return spectra;
    const SheetPage& sheetPage = pages[static_cast<std::size_t>(page)];
    if (line < 0 || line >= static_cast<int>(sheetPage.lines.size()))
        return spectra;
    spectra = sheetPage.lines[static_cast<std::size_t>(line)];
    // Patches are missing at the end. Of 5 patches with 2 missing 3 remain, and with 9 missing
    // none, since the number taken off is held to the line's length.
    spectra.resize(spectra.size() - std::min<std::size_t>(spectra.size(), missing));
    // Noise is drawn anew for each value on each reading, so two passes over a line can differ.
    // The sum is held at 0 or above.
    float amplitude = static_cast<float>(scenario_.noise);
    for (Spectrum& spectrum : spectra)
        for (float& value : spectrum)
            value = std::max(0.0f, value + noise_.Next(amplitude));
    return spectra;
}

SimulatedI1Pro3::Outcome SimulatedI1Pro3::PassOver(Lock& lock, Device& device,
                                                   std::vector<Spectrum> spectra)
{
    // Kept by value, because the reference to the device may no longer hold once the handler has
    // run.
    I1Pro3DeviceHandle handle = device.config.handle;
    // Must be in place before the event, as the handler reads it with TriggerMeasurement during
    // the callback.
    device.pass = std::move(spectra);
    int setsBefore = device.indicatorSets;
    ++passes_;
    Deliver(lock, handle, I1PRO3_EVENT_MEASUREMENT);
    Device* after = Find(handle);
    auto now = Clock::now();
    // A pass still in place was not fetched. If the device itself is gone, a new scenario was
    // loaded meanwhile.
    if (!after || after->pass) {
        // Nobody read the pass (the program was not armed yet, or had no
        // handler): the operator tries again a moment later.
        if (after)
            after->pass.reset();
        operator_.notBefore = now + kIgnoredRetry;
        if (++operator_.ignored >= kIgnoredLimit) {
            std::fprintf(stderr, "i1Pro3 stand-in: the program reads no pass; the operator "
                                 "goes on with the next step\n");
            operator_.ignored = 0;
            ++operator_.step;
        }
        return Outcome::Ignored;
    }
    operator_.ignored = 0;
    operator_.notBefore = now + std::chrono::milliseconds(scenario_.paceMs);
    // Both parts are needed. The indicator may still show success from the line before, so it must
    // have been set again during this callback. A program that reads the pass without setting the
    // indicator has rejected it.
    bool accepted = after->indicatorSets > setsBefore && after->indicator == kSucceeded;
    return accepted ? Outcome::Accepted : Outcome::Rejected;
}

void SimulatedI1Pro3::Advance()
{
    operator_.attempts = 0;
    const auto& pages = scenario_.sheet.pages;
    if (operator_.sheetDone || pages.empty())
        return;
    // On two pages of two lines the position goes 0:0, 0:1, 1:0, 1:1. Then it returns to 0:0 with
    // sheetDone set, so it keeps pointing at a line that exists.
    if (++operator_.line >= pages[static_cast<std::size_t>(operator_.page)].lineCount) {
        operator_.line = 0;
        if (++operator_.page >= static_cast<int>(pages.size())) {
            operator_.page = 0;
            operator_.sheetDone = true;
        }
    }
}

// Makes at most one move of the plan and tells EventLoop how to go on. Conditions not yet met give
// a time and leave the step where it is, so the same step is looked at again later.
std::optional<SimulatedI1Pro3::Clock::time_point> SimulatedI1Pro3::OperatorTurn(Lock& lock)
{
    const auto forever = Clock::time_point::max();
    if (operator_.step >= scenario_.plan.size())
        return forever;
    // A copy, because the plan may be replaced while a delivery has the mutex free.
    const Step step = scenario_.plan[operator_.step];
    Device* device = OperatorDevice();
    if (!device)
        return forever; // the operator needs an instrument the program has opened
    if (step.kind == StepKind::Stop) {
        // Puts the step behind the end of the plan, so the steps after "stop" are not carried out.
        operator_.step = scenario_.plan.size();
        return std::nullopt;
    }
    // The operator takes a moment once the program has stopped working the
    // device (after opening and checking it, say).
    auto now = Clock::now();
    // With the default of 50 ms, a program calling every 10 ms holds the operator back until 50 ms
    // after its last call.
    auto settled = device->lastCall + std::chrono::milliseconds(scenario_.reactMs);
    if (now < settled)
        return settled;
    if (step.kind == StepKind::Pause) {
        // The end is fixed on the first visit and kept, otherwise each wake would start the pause
        // anew.
        if (!operator_.pauseUntil)
            operator_.pauseUntil = now + std::chrono::milliseconds(step.value);
        if (now < *operator_.pauseUntil)
            return *operator_.pauseUntil;
        operator_.pauseUntil.reset();
        ++operator_.step;
        return std::nullopt;
    }
    if (step.kind == StepKind::Corner || step.kind == StepKind::Near ||
        step.kind == StepKind::Press)
        return TableOperatorTurn(lock, *device, step);
    if (step.kind == StepKind::Event || step.kind == StepKind::Unplug) {
        // Moved on before the delivery: if the handler loads a new scenario, the operator is
        // reset, and a later increment would skip the first step of the new plan.
        ++operator_.step;
        I1Pro3DeviceHandle handle = step.device ? step.device : device->config.handle;
        if (step.kind == StepKind::Unplug)
            device->present = false;
        Deliver(lock, handle,
                step.kind == StepKind::Unplug ? I1PRO3_EVENT_DEVICE_REMOVED : step.value);
        return std::nullopt;
    }
    // Passes wait until the program has set up a scan and the operator has
    // had a moment to react.
    if (device->cues == 0)
        return forever;
    // The later of two times: the reaction to the cue and the gap after the last pass. With a cue
    // at 100 ms, 50 ms to react and a gap until 120 ms the pass comes at 150 ms.
    auto ready = std::max(device->cueTime + std::chrono::milliseconds(scenario_.reactMs),
                          operator_.notBefore);
    if (now < ready)
        return ready;
    ResolveSheet(scenario_);
    // An "all" after the sheet is finished has nothing left to measure and is passed over.
    if (step.kind == StepKind::All && operator_.sheetDone) {
        ++operator_.step;
        return std::nullopt;
    }
    int page = operator_.sheetDone ? 0 : operator_.page;
    int line = operator_.sheetDone ? 0 : operator_.line;
    int missing = 0;
    if (step.kind == StepKind::Extra) {
        page = line = 0;
    } else if (step.kind == StepKind::Short) {
        missing = step.value;
    } else if (step.kind == StepKind::Wrong) {
        int lines = scenario_.sheet.empty()
                        ? 1
                        : scenario_.sheet.pages[static_cast<std::size_t>(page)].lineCount;
        line = step.value >= 0 ? step.value : (line + 1) % std::max(lines, 1);
    }
    // The handler runs inside this call, so device must not be used after it.
    Outcome outcome = PassOver(lock, *device, LineSpectra(page, line, missing));
    // The step stays as it is and is tried again after the short delay set in PassOver, which
    // itself moves on when its limit is reached.
    if (outcome == Outcome::Ignored)
        return std::nullopt;
    // Goes by the program's verdict and not by the kind of step, so an accepted wrong or short
    // pass also moves the operator to the next line.
    if (outcome == Outcome::Accepted)
        Advance();
    // The other kinds are done after one pass that was read, accepted or not. "all" stays on its
    // step until the sheet is finished or one line has been refused attempts times, 3 by default,
    // with Advance starting the count again at each new line.
    if (step.kind != StepKind::All || operator_.sheetDone) {
        ++operator_.step;
    } else if (outcome == Outcome::Rejected && ++operator_.attempts >= scenario_.attempts) {
        std::fprintf(stderr,
                     "i1Pro3 stand-in: line %d of page %d refused %d times; the "
                     "operator gives up\n",
                     operator_.line + 1, operator_.page + 1, operator_.attempts);
        // Giving up ends the whole plan, including the steps after "all".
        operator_.step = scenario_.plan.size();
    }
    return std::nullopt;
}

} // namespace xritesim
