#include "backends/rm40/BRM40.h"

#include "backends/rm40/RM40Status.h"
#include "base/AnswerWriters.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "orvel/IoLibraryBinding.h"
#include "platform/Com.h"
#include "platform/Time.h"

#include <exception>

namespace {

constexpr std::int32_t kEventRemoved = 0xA0;
constexpr std::int32_t kEventMeasured = 0xC1;
constexpr std::int32_t kEventTrigger = 0xC2;
constexpr std::int32_t kEventCalibrated = 0xC3;

constexpr std::int32_t kWiredConnection = 1;
constexpr int kAlreadyOpen = 6;
constexpr int kNothingToClose = 2;
constexpr int kCalibrationFlagSet = 101;
constexpr int kStatusFlags = 64;

} // namespace

CBRM40::CBRM40(IRM40EventHandler* handler) : handler_(handler)
{
    platform::InitializeComForThread();
    ioTable_ = ORVEL::ForwardingFunctionTable();
    const int initialised = ORVEL::Initialize(&sdkHandle_, &ioTable_, 0);
    if (initialised != 0)
        WriteResult(L"Init", initialised);
    // EventFunction casts this pointer back, so the object has to stay in place until the callback
    // is unregistered.
    const int registered = ORVEL::RegisterCallback(sdkHandle_, &CBRM40::EventFunction, this);
    if (registered != 0)
        WriteResult(L"Init", registered);
}

CBRM40::~CBRM40()
{
    // The worker uses device_ and sdkHandle_, so it has to end before either is released.
    StopWorker();
    if (device_ != nullptr) {
        ORVEL::Close(sdkHandle_, device_); // gone whatever the answer
        device_ = nullptr;
        opened_ = false;
    }
    // Also without a device, and after a failed Close: no callback may
    // reach this object once it is gone, and the process-wide SDK controller
    // must be free for the next one.
    if (sdkHandle_ != nullptr) {
        ORVEL::UnregisterCallback(sdkHandle_);
        ORVEL::Finalize(sdkHandle_);
        sdkHandle_ = nullptr;
    }
}

// --- the SDK's callbacks ------------------------------------------------------

void CBRM40::EventFunction(void* backend, std::int32_t event)
{
    try {
        static_cast<CBRM40*>(backend)->OnEvent(event);
    } catch (const std::exception& e) {
        CORVID_LOG("CBRM40::EventFunction",
                   corvid::FormatString("event %d not handled: %s", event, e.what()));
    } catch (...) {
        CORVID_LOG("CBRM40::EventFunction", corvid::FormatString("event %d not handled", event));
    }
}

void CBRM40::OnEvent(std::int32_t event)
{
    switch (event) {
    case kEventRemoved:
        handler_->OnDisconnectDevice(kInstrumentGone);
        // The waits running now end, not at their limit, after the host has
        // heard why. Nothing later is refused because of it: an instrument
        // that still answers is talked to again.
        {
            std::lock_guard<platform::Mutex> hold(signalMutex_);
            ++removals_;
        }
        signal_.notify_all();
        break;
    case kEventMeasured:
        SetEventFlag(measurementDone_);
        break;
    case kEventTrigger:
        OnTriggerEvent();
        break;
    case kEventCalibrated:
        SetEventFlag(calibrationDone_);
        break;
    default:
        break;
    }
}

// The flag is written under the mutex AwaitEvent holds while it looks, so the wake-up cannot fall
// between a waiter's look and its sleep.
void CBRM40::SetEventFlag(bool& flag)
{
    {
        std::lock_guard<platform::Mutex> hold(signalMutex_);
        flag = true;
    }
    signal_.notify_all();
}

void CBRM40::OnTriggerEvent()
{
    if (arming_.OnTrigger() == RM40Arming::Trigger::StartLine)
        StartWorker();
}

// Only the pointer is kept, and a later wired device replaces an earlier one until OpenDevice
// reads it. OpenDevice uses the pointer before it stops the search.
void CBRM40::DiscoveryCallback(void* backend, const char*, const std::uint8_t*, std::uint32_t,
                               _ORVEL_DISCOVERYDEVICEINFO* device, std::int32_t connectionType)
{
    if (connectionType != 0)
        return;
    CBRM40* self = static_cast<CBRM40*>(backend);
    {
        std::lock_guard<platform::Mutex> hold(self->signalMutex_);
        self->foundDevice_ = device;
        self->found_ = true;
    }
    self->signal_.notify_all();
}

std::uint64_t CBRM40::ResetEventFlag(bool& flag)
{
    std::lock_guard<platform::Mutex> hold(signalMutex_);
    flag = false;
    return removals_;
}

int CBRM40::AwaitEvent(const bool& flag, std::uint64_t removalsBefore, std::uint32_t limitMs,
                       int timeoutCode)
{
    const std::uint64_t deadline = platform::NowMs() + limitMs;
    std::unique_lock<platform::Mutex> hold(signalMutex_);
    for (;;) {
        if (flag)
            return 0;
        if (removals_ != removalsBefore)
            return kInstrumentGone;
        if (platform::NowMs() >= deadline)
            return timeoutCode;
        platform::WaitUntil(signal_, hold, deadline);
    }
}

// --- requests ---------------------------------------------------------------------

int CBRM40::OpenDevice()
{
    if (opened_)
        return kAlreadyOpen;
    const std::lock_guard<std::mutex> hold(lock_);
    {
        std::lock_guard<platform::Mutex> flags(signalMutex_);
        foundDevice_ = nullptr;
    }
    const std::uint64_t removals = ResetEventFlag(found_);
    const int started = ORVEL::StartSearchDevice(sdkHandle_, &CBRM40::DiscoveryCallback, this);
    if (started != 0)
        return TranslateRM40Status(started);
    _ORVEL_DISCOVERYDEVICEINFO* found = nullptr;
    if (AwaitEvent(found_, removals, kSearchLimitMs, kInstrumentGone) == 0) {
        std::lock_guard<platform::Mutex> flags(signalMutex_);
        found = foundDevice_;
    }
    if (found != nullptr && ORVEL::Open(sdkHandle_, found, kWiredConnection, &device_) == 0) {
        opened_ = true;
    }
    const int stopped = ORVEL::StopSearchDevice(sdkHandle_);
    if (stopped != 0) {
        if (opened_)
            CloseDevice();
        return TranslateRM40Status(stopped);
    }
    return opened_ ? 0 : kInstrumentGone;
}

// Takes things down in the order worker, device, callback, SDK controller. An error from Close or
// from unregistering returns early with sdkHandle_ still set, and the destructor does the rest.
int CBRM40::CloseDevice()
{
    StopWorker();
    if (device_ == nullptr)
        return kNothingToClose;
    const int closed = ORVEL::Close(sdkHandle_, device_);
    // The SDK destroys the device whatever Close answers: the handle must
    // not be used again.
    device_ = nullptr;
    opened_ = false;
    if (closed != 0)
        return TranslateRM40Status(closed);
    if (sdkHandle_ == nullptr)
        return kNothingToClose;
    const int unregistered = ORVEL::UnregisterCallback(sdkHandle_);
    if (unregistered != 0)
        return TranslateRM40Status(unregistered);
    const int finalized = ORVEL::Finalize(sdkHandle_);
    sdkHandle_ = nullptr; // Finalize destroys the SDK controller in any case
    return TranslateRM40Status(finalized);
}

int CBRM40::StartScan()
{
    StopWorker();
    return ArmFirstLine();
}

int CBRM40::ArmFirstLine()
{
    arming_.Arm();
    int status = 0;
    const bool triggered = ArmNextLine(status);
    if (status != 0) {
        EndScan();
        return TranslateRM40Status(status);
    }
    if (triggered)
        StartWorker();
    return 0;
}

int CBRM40::EndScan()
{
    arming_.Disarm();
    return 0;
}

int CBRM40::Calibration()
{
    // Taken from the first mode on, so no line is measured or armed in
    // between.
    const std::lock_guard<std::mutex> hold(lock_);
    const int calibrated = Calibrate();
    if (arming_.Armed()) {
        // The calibration's modes replaced the armed line's: the line is
        // armed again before a trigger of it is measured (a worker that a
        // trigger started meanwhile waits for lock_).
        const int rearmed = SetNextLineMode();
        if (rearmed != 0) {
            arming_.Unready();
            CORVID_LOG("CBRM40::Calibration",
                       corvid::FormatString("line not armed again: status %d", rearmed));
        }
    }
    return calibrated;
}

int CBRM40::Calibrate()
{
    int status = SetCalibrationPreparationMode();
    if (status == 0)
        status = SetCalibrationMode();
    if (status != 0)
        return TranslateRM40Status(status);
    const std::uint64_t removals = ResetEventFlag(calibrationDone_);
    status = ORVEL::ExecuteCalibration(sdkHandle_, device_);
    if (status != 0)
        return TranslateRM40Status(status);
    const int waited =
        AwaitEvent(calibrationDone_, removals, kCalibrationLimitMs, kCalibrationSilent);
    if (waited != 0)
        return waited;
    return ReadCalibrationFlags();
}

int CBRM40::ReadCalibrationFlags()
{
    ORVEL::DeviceStatus status{};
    const int read = ORVEL::GetStatus(sdkHandle_, device_, &status);
    if (read != 0)
        return TranslateRM40Status(read);
    for (int flag = 0; flag < kStatusFlags; ++flag) {
        if ((status.statusBits >> flag & 1u) == 0)
            continue;
        // By the table of StatusFlagCode this holds for flags 34 and 47 to 49. Set flags with
        // other codes, such as 30 with 109, are passed over, and an unlisted flag gives an empty
        // value that never equals 101.
        if (StatusFlagCode(flag) == kCalibrationFlagSet)
            return kCalibrationFlagSet;
    }
    return 0;
}

// --- measurement modes ----------------------------------------------------------

int CBRM40::SetCalibrationPreparationMode()
{
    ORVEL::MeasurementModeSettings settings{};
    settings.kind = 1;
    settings.optionD = 2;
    return ORVEL::SetColorMeasurementMode(sdkHandle_, device_, settings);
}

int CBRM40::SetCalibrationMode()
{
    ORVEL::MeasurementModeSettings settings{};
    settings.kind = 6;
    return ORVEL::SetColorMeasurementMode(sdkHandle_, device_, settings);
}

int CBRM40::SetNextLineMode()
{
    ORVEL::MeasurementModeSettings settings{};
    settings.kind = 4;
    settings.optionD = 2;
    int lineNumber = 1;
    int patchCount = 0; // left at 0 the SDK refuses the mode
    IRM40EventHandler::LineReferences references{};
    // Called without triggerMutex_ or lock_, because the handler takes the controller's state lock
    // here.
    handler_->GetLineParameters(lineNumber, patchCount, references);
    settings.lineNumber = lineNumber;
    settings.count = patchCount;
    // Both limits are needed: a short line leaves the remaining colours at their initial values, a
    // long one sends only as many as the settings hold.
    for (int i = 0; i < patchCount && i < ORVEL::kReferenceColours; ++i)
        for (int c = 0; c < 3; ++c)
            settings.referenceColours[i][c] = references[static_cast<std::size_t>(i)][c];
    return ORVEL::SetColorMeasurementMode(sdkHandle_, device_, settings);
}

// --- one line on the worker -----------------------------------------------------------

bool CBRM40::ArmNextLine(int& status)
{
    arming_.BeginLine();
    status = SetNextLineMode();
    return arming_.FinishLine(status == 0);
}

void CBRM40::StartWorker()
{
    std::lock_guard<std::mutex> hold(workerMutex_);
    if (!arming_.Armed())
        return;
    // The previous worker has armed this line and is ending; the new one
    // joins it, so the thread that delivers the trigger never waits.
    std::thread previous = std::move(worker_);
    worker_ = std::thread(&CBRM40::RunWorker, this, std::move(previous));
}

void CBRM40::StopWorker()
{
    EndScan(); // no worker starts after this
    std::thread last;
    {
        std::lock_guard<std::mutex> hold(workerMutex_);
        last = std::move(worker_);
    }
    if (last.joinable())
        last.join();
}

void CBRM40::RunWorker(std::thread previous)
{
    if (previous.joinable())
        previous.join();
    // Nothing may unwind out of the thread.
    try {
        do {
            lineWaiting_ = false;
            OnTrigger();
        } while (lineWaiting_);
    } catch (const std::exception& e) {
        CORVID_LOG("CBRM40::RunWorker", corvid::FormatString("line not measured: %s", e.what()));
    } catch (...) {
        CORVID_LOG("CBRM40::RunWorker", "line not measured");
    }
}

int CBRM40::OnTrigger()
{
    arming_.Unready();
    // Measuring the line and arming the next are one step for Calibration:
    // it never changes the instrument's mode in between.
    const std::lock_guard<std::mutex> hold(lock_);
    MeasureLineHeld();
    if (!arming_.Armed())
        return 0;
    int status = 0;
    lineWaiting_ = ArmNextLine(status);
    // A failed mode leaves the scan armed but not ready: triggers are
    // ignored until the next StartScan.
    return TranslateRM40Status(status);
}

int CBRM40::MeasureLine()
{
    const std::lock_guard<std::mutex> hold(lock_);
    return MeasureLineHeld();
}

int CBRM40::MeasureLineHeld()
{
    const std::uint64_t removals = ResetEventFlag(measurementDone_);
    const int started = ORVEL::ExecuteColorMeasurememt(sdkHandle_, device_);
    if (started != 0) {
        SpectrumList none;
        return handler_->OnScanLine(TranslateRM40Status(started), none);
    }
    const int waited = AwaitEvent(measurementDone_, removals, kMeasurementLimitMs, kNoMeasuredData);
    if (waited != 0) {
        SpectrumList none;
        return handler_->OnScanLine(waited, none);
    }
    return FetchLine();
}

int CBRM40::FetchLine()
{
    SpectrumList spectra;
    ORVEL::ColorMeasurementResult* results = nullptr;
    std::uint32_t count = 0;
    const int fetched =
        ORVEL::GetColorMeasurememtResultFromCache(sdkHandle_, device_, &results, &count);
    if (fetched != 0) {
        if (results == nullptr)
            return handler_->OnScanLine(kNoMeasuredData, spectra);
        ORVEL::ReleaseColorMeasurementResult(sdkHandle_, results);
        return handler_->OnScanLine(TranslateRM40Status(fetched), spectra);
    }
    // An array without records has no first record to look at.
    if (results == nullptr || count == 0 || results[0].word0 == 0) {
        if (results != nullptr)
            ORVEL::ReleaseColorMeasurementResult(sdkHandle_, results);
        return handler_->OnScanLine(kNoMeasuredData, spectra);
    }
    spectra.reserve(count);
    for (std::uint32_t r = 0; r < count; ++r) {
        // Slot k is 380 + 10k nm: the instrument's 400 to 700 nm are slots 2
        // to 32, the slots outside its range stay 0.
        Spectrum spectrum{};
        for (int v = 0; v < ORVEL::kSpectrumValues; ++v)
            spectrum[2 + static_cast<std::size_t>(v)] = static_cast<float>(results[r].spectrum[v]);
        spectra.push_back(spectrum);
    }
    const int released = ORVEL::ReleaseColorMeasurementResult(sdkHandle_, results);
    if (released != 0)
        return handler_->OnScanLine(TranslateRM40Status(released), spectra);
    const int booked = handler_->OnScanLine(0, spectra);
    return TranslateRM40Status(
        ORVEL::NotifyColorMeasurementSuccessOrFailure(sdkHandle_, device_, booked == 0 ? 1 : 0));
}
