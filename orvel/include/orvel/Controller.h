// The SDK controller behind the entry points: owns the I/O agent and the
// discovery, runs the instrument's requests on devices and forwards the
// instrument's events to one registered callback.
#pragma once

#include "orvel/CommandBuilder.h"
#include "orvel/Common/IoServiceAgent.h"
#include "orvel/Common/MutexObj.h"
#include "orvel/Device.h"
#include "orvel/Discovery.h"
#include "orvel/IoFunctionTable.h"
#include "orvel/Protocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ORVEL {

// (user data, event byte 0..255)
using EventCallback = void (*)(void* userData, std::int32_t event);

class Controller {
public:
    Controller();
    // Finalizes first when Finalize was not called.
    virtual ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    int Initialize(const IoFunctionTable* table, std::int32_t option);
    int Finalize();
    int StartSearchDevice(DiscoveryCallback callback, void* context);
    int StopSearchDevice();
    int Open(const _ORVEL_DISCOVERYDEVICEINFO* record, std::int32_t connectionType, Device** out);
    // Destroys the device whatever the outcome.
    int Close(Device* device);
    int GetStatus(Device* device, DeviceStatus* status);
    int ExecuteCalibration(Device* device);
    int ExecuteColorMeasurememt(Device* device);
    int GetColorMeasurememtResultFromCache(Device* device, ColorMeasurementResult** results,
                                           std::uint32_t* count);
    int ReleaseColorMeasurementResult(ColorMeasurementResult* results);
    int NotifyColorMeasurementSuccessOrFailure(Device* device, std::int32_t success);
    int SetColorMeasurementMode(Device* device, MeasurementModeSettings settings);
    int RegisterCallback(EventCallback callback, void* userData);
    int UnregisterCallback();

    // Called by a device's event gate, with the device lock held.
    void ExecuteEventCallback(std::uint8_t event);

    // A refused connect is given up after this long.
    static constexpr std::uint64_t kConnectPatienceMs = 25000;
    static constexpr std::uint32_t kConnectRetryPauseMs = 1000;
    static constexpr std::uint32_t kTimeoutSeconds = 5;
    // Results beyond this are no instrument's cache.
    static constexpr std::uint32_t kMaxStoredResultBytes = 144u * 65535u;

private:
    int FinalizeOperation();
    int WordRequest(const char* name, Device* device, const Bytes& request, const Command& command);
    int Connect(Device* device, std::int32_t connectionType);
    static void DestroyDevice(Device* device);
    void Enter(const char* name);
    int Leave(const char* name, int status);

    std::unique_ptr<Common::IoServiceAgent> agent_;
    std::unique_ptr<Discovery> discovery_;
    CommandBuilder builder_;
    Common::MutexObj lock_;
    EventCallback callback_ = nullptr;
    void* userData_ = nullptr;
    std::atomic<std::int32_t> connectionType_{0};
    const std::string ok_ = "OK";
    const std::string ng_ = "NG";
    const std::string to_ = "TO";
    const std::string prefix_ = "Controller::";
};

} // namespace ORVEL
