#include "SimulatedInstrument.h"

#include "corvid/Files.h"
#include "orvel/IoLibraryBinding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace orvelsimtest {

std::wstring StandInPath()
{
    return corvid::PathCombine(corvid::GetModuleDirectory(), orvelio::kLibraryFileName);
}

SimControls::SimControls() : library_(StandInPath())
{
    load_ = library_.Function<OrvelIoSimLoadFn>("ORVELIOSIM_Load");
    waitOperator_ = library_.Function<OrvelIoSimWaitOperatorFn>("ORVELIOSIM_WaitOperator");
    state_ = library_.Function<OrvelIoSimGetStateFn>("ORVELIOSIM_GetState");
    hold_ = library_.Function<OrvelIoSimHoldFn>("ORVELIOSIM_Hold");
    waitHeld_ = library_.Function<OrvelIoSimWaitHeldFn>("ORVELIOSIM_WaitHeld");
    release_ = library_.Function<OrvelIoSimReleaseFn>("ORVELIOSIM_Release");
    sendEvent_ = library_.Function<OrvelIoSimSendEventFn>("ORVELIOSIM_SendEvent");
}

void SimControls::Load(const std::string& scenario)
{
    ASSERT_NE(load_, nullptr);
    ASSERT_EQ(load_(scenario.c_str()), 0) << scenario;
}

// A library without the entry point gives -1, which can't be confused with the answers 0 and 1.
int SimControls::TryLoad(const std::string& scenario)
{
    return load_ != nullptr ? load_(scenario.c_str()) : -1;
}

// False means either that the wait did not succeed or that the library lacks the function.
bool SimControls::WaitOperator(unsigned timeoutMs)
{
    return waitOperator_ != nullptr && waitOperator_(timeoutMs) == 0;
}

long long SimControls::State(const char* key)
{
    return state_ != nullptr ? state_(key) : -1;
}

bool SimControls::Hold(const char* request)
{
    return hold_ != nullptr && hold_(request) == 0;
}

bool SimControls::WaitHeld(unsigned timeoutMs)
{
    return waitHeld_ != nullptr && waitHeld_(timeoutMs) == 0;
}

void SimControls::Release()
{
    if (release_ != nullptr)
        release_();
}

bool SimControls::SendEvent(std::uint8_t event)
{
    return sendEvent_ != nullptr && sendEvent_(event) == 0;
}

Rm40Driver::Rm40Driver() : table_(ORVEL::ForwardingFunctionTable()) {}

// The device goes before the controller it was opened on. Close and Finalize set their handles to
// null, so a test that has already called them does not get a second call here.
Rm40Driver::~Rm40Driver()
{
    if (device != nullptr)
        Close();
    if (controller != nullptr)
        Finalize();
}

int Rm40Driver::Initialize()
{
    int status = ORVEL::Initialize(&controller, &table_, 0);
    // If registering fails, the controller stays set and the destructor still finalises it. The
    // callback receives this object's address, so the driver must stay where it is until Finalize.
    if (status == 0)
        status = ORVEL::RegisterCallback(controller, &Rm40Driver::OnEvent, this);
    return status;
}

void Rm40Driver::OnEvent(void* self, std::int32_t event)
{
    auto* driver = static_cast<Rm40Driver*>(self);
    std::lock_guard<std::mutex> hold(driver->mutex_);
    driver->events_.push_back(event);
    driver->changed_.notify_all();
}

void Rm40Driver::OnFound(void* self, const char*, const std::uint8_t*, std::uint32_t,
                         _ORVEL_DISCOVERYDEVICEINFO* record, std::int32_t connectionType)
{
    auto* driver = static_cast<Rm40Driver*>(self);
    std::lock_guard<std::mutex> hold(driver->mutex_);
    // The first record of connection type 0 is kept; later ones and other types leave it alone.
    if (connectionType == 0 && driver->found_ == nullptr)
        driver->found_ = record;
    driver->changed_.notify_all();
}

int Rm40Driver::OpenFirst()
{
    {
        // A new search ends the records of the last one.
        std::lock_guard<std::mutex> hold(mutex_);
        found_ = nullptr;
    }
    int status = ORVEL::StartSearchDevice(controller, &Rm40Driver::OnFound, this);
    if (status != 0)
        return status;
    _ORVEL_DISCOVERYDEVICEINFO* found = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested before sleeping, so a record that came in before this line is
        // not missed. After one second without one, found_ is still null.
        changed_.wait_for(lock, std::chrono::milliseconds(1000),
                          [this] { return found_ != nullptr; });
        found = found_;
    }
    // With no record the answer is 107 and Open is not called.
    status = found != nullptr ? ORVEL::Open(controller, found, 1, &device) : 107;
    // The search is stopped even when opening failed, but after Open, which uses the search's
    // record. An error from Open takes precedence over one from stopping.
    const int stopped = ORVEL::StopSearchDevice(controller);
    return status != 0 ? status : stopped;
}

// Events are consumed in order up to and including the match. With C2, C4, C1 queued, waiting for
// C1 succeeds and also uses up C2 and C4, so a later wait for C4 needs a new one. A wait that
// times out has consumed everything it looked at.
bool Rm40Driver::WaitForEvent(int event, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (; consumed_ < events_.size(); ++consumed_)
            if (events_[consumed_] == event) {
                // The return skips the loop's own increment, so the match is stepped over here;
                // otherwise the next wait for the same code would find this old event again.
                ++consumed_;
                return true;
            }
        return false;
    });
}

// A copy of the whole history, including events that WaitForEvent has already passed.
std::vector<int> Rm40Driver::Events()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return events_;
}

namespace {

ORVEL::MeasurementModeSettings Zeroed()
{
    ORVEL::MeasurementModeSettings settings;
    // Clears every byte, so callers set just the fields their mode needs and the rest are zero.
    std::memset(&settings, 0, sizeof settings);
    return settings;
}

} // namespace

int Rm40Driver::Calibrate(std::uint64_t& statusBits)
{
    auto preparation = Zeroed();
    preparation.kind = 1;
    preparation.optionD = 2;
    auto calibration = Zeroed();
    calibration.kind = 6;
    int status = ORVEL::SetColorMeasurementMode(controller, device, preparation);
    if (status == 0)
        status = ORVEL::SetColorMeasurementMode(controller, device, calibration);
    if (status == 0)
        status = ORVEL::ExecuteCalibration(controller, device);
    if (status != 0)
        return status;
    // No event within ten seconds gives -1. On this and the earlier returns statusBits keeps the
    // caller's value.
    if (!WaitForEvent(0xC3, 10000))
        return -1;
    ORVEL::DeviceStatus deviceStatus{};
    status = ORVEL::GetStatus(controller, device, &deviceStatus);
    statusBits = deviceStatus.statusBits;
    return status;
}

int Rm40Driver::ArmLine(int lineNumber, int patches)
{
    auto line = Zeroed();
    line.kind = 4;
    line.optionD = 2;
    line.lineNumber = lineNumber;
    line.count = patches;
    // The first component rises by one per patch, so patch 3 gets 53, -10, 7.5 and neighbours can
    // be told apart. The count must fit the fixed array in the settings.
    for (int i = 0; i < patches; ++i) {
        line.referenceColours[i][0] = 50.0 + i;
        line.referenceColours[i][1] = -10.0;
        line.referenceColours[i][2] = 7.5;
    }
    return ORVEL::SetColorMeasurementMode(controller, device, line);
}

// Needs a line armed beforehand. The driver's own codes tell the two waits apart: -1 when event C2
// did not come, -2 when C1 did not follow the measurement; other non-zero values are the SDK's.
int Rm40Driver::MeasureLine(std::vector<ORVEL::ColorMeasurementResult>& records)
{
    if (!WaitForEvent(0xC2, 10000))
        return -1;
    int status = ORVEL::ExecuteColorMeasurememt(controller, device);
    if (status != 0)
        return status;
    if (!WaitForEvent(0xC1, 10000))
        return -2;
    ORVEL::ColorMeasurementResult* results = nullptr;
    std::uint32_t count = 0;
    status = ORVEL::GetColorMeasurememtResultFromCache(controller, device, &results, &count);
    // The records are copied before the SDK's array is released below. Without an array the
    // caller's vector stays as it was.
    if (results != nullptr)
        records.assign(results, results + count);
    ORVEL::ReleaseColorMeasurementResult(controller, results);
    return status;
}

int Rm40Driver::Notify(bool accepted)
{
    return ORVEL::NotifyColorMeasurementSuccessOrFailure(controller, device, accepted ? 1 : 0);
}

int Rm40Driver::Close()
{
    const int status = ORVEL::Close(controller, device);
    // Cleared even when closing failed, so the destructor does not try the same handle again.
    device = nullptr;
    return status;
}

int Rm40Driver::Finalize()
{
    // Unregistered first, while the controller still exists, because the callback points at this
    // driver.
    ORVEL::UnregisterCallback(controller);
    const int status = ORVEL::Finalize(controller);
    controller = nullptr;
    return status;
}

} // namespace orvelsimtest
