#include "backends/i1pro3/Bi1Pro3.h"

#include <exception>
#include <vector>

#include "backends/i1pro3/I1Pro3Status.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "traced/Exceptions.h"

namespace {

// The back-end whose event this thread is delivering, so that a detach from
// inside that delivery does not wait for itself.
thread_local const CBi1Pro3* tDelivering = nullptr;

// Compares whole items, so looking for "M2" does not match an item such as "M20".
bool Contains(const std::vector<std::string>& items, const std::string& wanted)
{
    for (const std::string& item : items)
        if (item == wanted)
            return true;
    return false;
}

} // namespace

CBi1Pro3::CBi1Pro3(II1Pro3EventHandler* handler) : handler_(handler)
{
    I1PRO3_RegisterDeviceEventHandler(&CBi1Pro3::EventCallback, this);
    if (I1PRO3_SetGlobalOption("OnMeasurementSuccessNoLedIndication", "1") != 0) {
        // No destructor runs for a half-built object: the library must not
        // keep a pointer to it.
        DetachEvents();
        throw traced::runtime_error("I1PRO3_SetGlobalOption failed");
    }
}

// Detaching comes first: it waits for deliveries in progress, which may still be using the device,
// before the handle is closed.
CBi1Pro3::~CBi1Pro3()
{
    DetachEvents();
    CloseDevice();
}

// --- events --------------------------------------------------------------------

void XRITE_CALL CBi1Pro3::EventCallback(I1Pro3DeviceHandle device, int event, void* context)
{
    auto* self = static_cast<CBi1Pro3*>(context);
    // A refused event was not counted, so it must return without LeaveEvent.
    if (!self || !self->EnterEvent())
        return;
    // Kept and put back afterwards, so that a delivery nested in another on the same thread does
    // not erase the outer one's mark.
    const CBi1Pro3* outer = tDelivering;
    tDelivering = self;
    // Nothing may unwind into the library's thread.
    try {
        self->DispatchEvent(device, event);
    } catch (const std::exception& e) {
        CORVID_LOG("CBi1Pro3::EventCallback",
                   corvid::FormatString("device event %d failed: %s", event, e.what()));
    } catch (...) {
        CORVID_LOG("CBi1Pro3::EventCallback",
                   corvid::FormatString("device event %d failed", event));
    }
    tDelivering = outer;
    // Must be the last use of self: once the count drops, a waiting DetachEvents can return and
    // the object may be destroyed.
    self->LeaveEvent();
}

void CBi1Pro3::DispatchEvent(I1Pro3DeviceHandle device, int event)
{
    switch (event) {
    case I1PRO3_EVENT_MEASUREMENT:
        OnMeasureEvent(device);
        break;
    case I1PRO3_EVENT_2:
        OnEvent2(device);
        break;
    case I1PRO3_EVENT_17:
        OnEvent17(device);
        break;
    case I1PRO3_EVENT_DEVICE_REMOVED:
        OnDeviceRemoved(device);
        break;
    default:
        break;
    }
}

// The flag is tested and the event counted under one lock, so an event is either counted before a
// detach, which then waits for it, or turned away.
bool CBi1Pro3::EnterEvent()
{
    std::lock_guard<std::mutex> lock(eventMutex_);
    if (detached_)
        return false;
    ++eventsInFlight_;
    return true;
}

// Notifies while still holding the mutex. The waiter cannot return before it is released, so the
// condition variable still exists during the call.
void CBi1Pro3::LeaveEvent()
{
    std::lock_guard<std::mutex> lock(eventMutex_);
    --eventsInFlight_;
    eventsDone_.notify_all();
}

// The library is told before the mutex is taken, so deliveries can still enter and leave during
// that call. Those that come after detached_ is set are refused.
void CBi1Pro3::DetachEvents()
{
    I1PRO3_RegisterDeviceEventHandler(nullptr, nullptr);
    std::unique_lock<std::mutex> lock(eventMutex_);
    detached_ = true;
    // A detach from inside a delivery leaves that delivery out: with two in flight, one of them
    // its own, it waits until the count is 1. Waiting for 0 would never end.
    const int own = tDelivering == this ? 1 : 0;
    eventsDone_.wait(lock, [&] { return eventsInFlight_ <= own; });
}

// Handle 0 stands for no open device and is ruled out first, since device_ is also 0 then and
// would compare equal.
int CBi1Pro3::OnMeasureEvent(I1Pro3DeviceHandle device)
{
    if (device != 0 && device == device_.load() && armed_.load())
        return OnScanFinished();
    return 0;
}

int CBi1Pro3::OnEvent2(I1Pro3DeviceHandle)
{
    return 0;
}

int CBi1Pro3::OnEvent17(I1Pro3DeviceHandle)
{
    return 0;
}

int CBi1Pro3::OnDeviceRemoved(I1Pro3DeviceHandle device)
{
    if (device == 0 || device != device_.load())
        return 0;
    // Closed before the handler is told, so device_ is already 0 when it hears of the removal. The
    // close status is ignored, as the answer is 107 either way.
    CloseDevice();
    if (handler_)
        handler_->OnDisconnectDevice(107);
    return 107;
}

int CBi1Pro3::OnScanFinished()
{
    if (!handler_)
        return 0;
    if (singleScan_.load())
        return 0;
    SpectrumList spectra;
    const int code = ReadScanResult(spectra);
    // A failed read is passed on as well, with its code and whatever spectra were collected, so
    // the controller can answer for the line.
    const int verdict = handler_->OnScanLine(code, 1, 1, spectra);
    // The instrument's LED shows the controller's verdict on the line.
    I1PRO3_SetOption(device_.load(), "IndicatorLedKey",
                     verdict == 0 ? "IndicatorLedSucceeded" : "IndicatorLedFailed");
    return verdict;
}

// --- options -------------------------------------------------------------------

std::string CBi1Pro3::GetOptionText(I1Pro3DeviceHandle device, const char* key)
{
    std::string text;
    ReadOptionText(device, key, text);
    return text;
}

int CBi1Pro3::ReadOptionText(I1Pro3DeviceHandle device, const char* key, std::string& text)
{
    text.clear();
    unsigned int size = 0;
    int status = I1PRO3_GetOption(device, key, nullptr, &size);
    if (status != 0)
        return TranslateI1Pro3Status(status);
    if (size == 0)
        return 0;
    std::vector<char> buffer(size, '\0');
    status = I1PRO3_GetOption(device, key, buffer.data(), &size);
    if (status != 0)
        return TranslateI1Pro3Status(status);
    buffer.back() = '\0'; // whatever the library wrote, the text ends here
    text = buffer.data();
    return 0;
}

// Works on the stored handle, so it is of use only after OpenDevice has stored one. The checks
// made while opening pass their handle explicitly for that reason.
int CBi1Pro3::SetDeviceOption(const char* key, const char* value)
{
    return TranslateI1Pro3Status(I1PRO3_SetOption(device_.load(), key, value));
}

// --- device selection and check ---------------------------------------------------

int CBi1Pro3::OpenDevice()
{
    if (device_.load() != 0)
        return 6;
    const I1Pro3DeviceHandle* devices = nullptr;
    unsigned int count = 0;
    const int status = I1PRO3_GetDevices(&devices, &count);
    if (status != 0)
        return TranslateI1Pro3Status(status);
    if (count == 0 || !devices)
        return 107;
    int result = 107;
    for (unsigned int i = 0; i < count; ++i) {
        const I1Pro3DeviceHandle device = devices[i];
        // A device that cannot be opened leaves result alone. If the first device fails its check
        // with 110 and the second does not open, the answer is 110; if both are checked, the last
        // one's code counts.
        if (I1PRO3_OpenDevice(device) != 0)
            continue;
        bool noScan = false;
        bool singleScan = false;
        result = CheckDevice(device, noScan, singleScan);
        if (result == 0) {
            // The flags are stored before the handle: an event is accepted only when its handle
            // matches device_, and by then they belong to this device.
            noScan_.store(noScan);
            singleScan_.store(singleScan);
            device_.store(device);
            return 0;
        }
        I1PRO3_CloseDevice(device);
    }
    return result;
}

int CBi1Pro3::CheckDevice(I1Pro3DeviceHandle device, bool& noScan, bool& singleScan)
{
    if (GetOptionText(device, "DeviceTypeKey") != "i1Pro3(SA)")
        return 107;
    const std::string revision = GetOptionText(device, "HWRevision");
    if (revision.empty())
        return 107;
    // Made signed explicitly because the signedness of plain char differs between platforms, and
    // the range comparison would differ with it.
    const auto first = static_cast<signed char>(revision[0]);
    if (first < revisionLow_ || first > revisionHigh_)
        return 107;
    bool reflectanceScanUsable = false;
    const int probe = ModeProbe(device, reflectanceScanUsable);
    if (probe != 0)
        return probe;
    // A device that offers "M2" only in other modes is still accepted, but marked as unable to
    // scan.
    noScan = !reflectanceScanUsable;
    singleScan = false;
    return 0;
}

// Tries every mode the device lists; a mode is usable when it offers the
// result index "M2". The device stays in the last mode tried.
int CBi1Pro3::ModeProbe(I1Pro3DeviceHandle device, bool& reflectanceScanUsable)
{
    bool anyUsable = false;
    for (const std::string& mode :
         corvid::Split(GetOptionText(device, "AvailableMeasurementModes"), ';')) {
        // A refused mode ends the search instead of being skipped; modes found usable before it
        // still count.
        if (I1PRO3_SetOption(device, "MeasurementMode", mode.c_str()) != 0)
            break;
        // Asked anew after each mode change, because the list is that of the mode just set.
        if (!Contains(corvid::Split(GetOptionText(device, "AvailableResultIndexesKey"), ';'), "M2"))
            continue;
        anyUsable = true;
        if (mode == "ReflectanceScan")
            reflectanceScanUsable = true;
    }
    return anyUsable ? 0 : 110;
}

// Also works with no device open, when only the library reset is done. If closing fails, the reset
// is skipped; the handle has been given up already, so a second call goes straight to the reset.
int CBi1Pro3::CloseDevice()
{
    // Whoever takes the handle closes it, should a removal event and a
    // request close at the same moment.
    const I1Pro3DeviceHandle device = device_.exchange(0);
    if (device != 0) {
        const int status = I1PRO3_CloseDevice(device);
        if (status != 0)
            return TranslateI1Pro3Status(status);
    }
    I1PRO3_SetGlobalOption("Reset", "All");
    return 0;
}

// --- measuring -----------------------------------------------------------------------

int CBi1Pro3::Calibration()
{
    // Sets the same mode as StartScan, so the calibration is made in the mode used for scanning.
    const int code = SetDeviceOption("MeasurementMode", "ReflectanceScan");
    if (code != 0)
        return code;
    return TranslateI1Pro3Status(I1PRO3_Calibrate(device_.load()));
}

int CBi1Pro3::StartScan(unsigned int count)
{
    if (count == 0)
        return 2;
    int code = SetDeviceOption("MeasurementMode", "ReflectanceScan");
    if (code != 0)
        return code;
    if (singleScan_.load()) {
        CORVID_LOG("CBi1Pro3::StartScan", "i1Pro3 : This should not happen. Single Scan device.");
    } else {
        code = SetDeviceOption("RecognitionKey", "RecognitionBasic");
        if (code != 0)
            return code;
    }
    // The count is stored before arming, so an event that finds the flag set also finds the new
    // count.
    expectedSamples_.store(count);
    armed_.store(true);
    return 0;
}

// An event that has already passed the armed check still delivers its line.
void CBi1Pro3::EndScan()
{
    armed_.store(false);
}

// Counts the samples under "M0" without fetching them. ReadSamples selects "M2" for itself, so it
// does not depend on the index left here.
int CBi1Pro3::CheckSampleCount()
{
    const I1Pro3DeviceHandle device = device_.load();
    int code = TranslateI1Pro3Status(I1PRO3_TriggerMeasurement(device));
    if (code != 0)
        return code;
    code = SetDeviceOption("ResultIndexKey", "M0");
    if (code != 0)
        return code;
    return I1PRO3_GetNumberOfAvailableSamples(device) == expectedSamples_.load() ? 0 : 105;
}

int CBi1Pro3::ReadScanResult(SpectrumList& spectra)
{
    const int code = TranslateI1Pro3Status(I1PRO3_TriggerMeasurement(device_.load()));
    if (code != 0)
        return code;
    return ReadSamples(expectedSamples_.load(), spectra);
}

// A wrong count returns before the list is resized: 20 samples for 21 expected give 105 and no
// spectra. A failure while fetching leaves the list at full length, with the spectra not yet
// fetched at zero.
int CBi1Pro3::ReadSamples(unsigned int expected, SpectrumList& spectra)
{
    const I1Pro3DeviceHandle device = device_.load();
    const int code = SetDeviceOption("ResultIndexKey", "M2");
    if (code != 0)
        return code;
    const unsigned int count = I1PRO3_GetNumberOfAvailableSamples(device);
    if (count != expected)
        return 105;
    spectra.resize(count, Spectrum{});
    for (unsigned int i = 0; i < count; ++i) {
        const int status = I1PRO3_GetSpectrum(device, spectra[i].data(), i);
        if (status != 0)
            return TranslateI1Pro3Status(status);
    }
    return 0;
}
