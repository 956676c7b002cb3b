// The stand-in loaded beside the test program, its controls, and a small
// driver that uses the SDK the way the RM-40 back-end does: search, connect,
// calibrate, arm a line, wait for the trigger, measure, fetch, notify.
#pragma once

#include "orvel/Sdk.h"
#include "orveliosim/OrvelIoSimControl.h"
#include "platform/DynamicLibrary.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace orvelsimtest {

// The test controls of the library the SDK's binding loaded.
class SimControls {
public:
    SimControls();
    // Fails the test when the scenario has a fault.
    void Load(const std::string& scenario);
    // ORVELIOSIM_Load's own answer: 0, or 1 for a faulty scenario.
    int TryLoad(const std::string& scenario);
    bool WaitOperator(unsigned timeoutMs);
    long long State(const char* key);
    // The stand-in's latches (OrvelIoSimControl.h).
    bool Hold(const char* request);
    bool WaitHeld(unsigned timeoutMs);
    void Release();
    bool SendEvent(std::uint8_t event);

private:
    platform::DynamicLibrary library_;
    OrvelIoSimLoadFn load_ = nullptr;
    OrvelIoSimWaitOperatorFn waitOperator_ = nullptr;
    OrvelIoSimGetStateFn state_ = nullptr;
    OrvelIoSimHoldFn hold_ = nullptr;
    OrvelIoSimWaitHeldFn waitHeld_ = nullptr;
    OrvelIoSimReleaseFn release_ = nullptr;
    OrvelIoSimSendEventFn sendEvent_ = nullptr;
};

std::wstring StandInPath();

class Rm40Driver {
public:
    Rm40Driver();
    ~Rm40Driver();

    int Initialize();
    // Searches and connects the first instrument of connection type 0.
    int OpenFirst();
    // Both preparing modes, the calibration and its event, the status flags.
    int Calibrate(std::uint64_t& statusBits);
    // Arms a line of `patches` patches.
    int ArmLine(int lineNumber, int patches);
    // Waits for the operator's trigger, measures and fetches the line.
    int MeasureLine(std::vector<ORVEL::ColorMeasurementResult>& records);
    int Notify(bool accepted);
    int Close();
    int Finalize();

    bool WaitForEvent(int event, unsigned timeoutMs);
    std::vector<int> Events();

    ORVEL::ControllerHandle controller = nullptr;
    ORVEL::DeviceHandle device = nullptr;

private:
    static void OnEvent(void* self, std::int32_t event);
    static void OnFound(void* self, const char* name, const std::uint8_t* identifier,
                        std::uint32_t count, _ORVEL_DISCOVERYDEVICEINFO* record,
                        std::int32_t connectionType);

    ORVEL::IoFunctionTable table_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> events_;
    std::size_t consumed_ = 0;
    _ORVEL_DISCOVERYDEVICEINFO* found_ = nullptr;
};

} // namespace orvelsimtest
