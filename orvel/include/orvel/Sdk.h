// The entry points of the ORVEL spectrometer SDK. Each takes the controller
// handle first (Initialize makes one) and answers a status: 0 success,
// 1 out of memory, 3 invalid argument, 6 failure, 7 connection refused,
// 8 no definite answer to a connect, 100000 + s an I/O library status s.
#pragma once

#include "orvel/Controller.h"
#include "orvel/Discovery.h"
#include "orvel/IoFunctionTable.h"
#include "orvel/Protocol.h"

#include <cstdint>

namespace ORVEL {

using ControllerHandle = Controller*;
using DeviceHandle = Device*;

// The table must outlive the controller.
int Initialize(ControllerHandle* controller, const IoFunctionTable* table, std::int32_t option);
// Destroys the controller; the handle is gone afterwards.
int Finalize(ControllerHandle controller);
int StartSearchDevice(ControllerHandle controller, DiscoveryCallback callback, void* context);
int StopSearchDevice(ControllerHandle controller);
int Open(ControllerHandle controller, const _ORVEL_DISCOVERYDEVICEINFO* device,
         std::int32_t connectionType, DeviceHandle* opened);
// The device handle is gone afterwards, whatever the answer.
int Close(ControllerHandle controller, DeviceHandle device);
int GetStatus(ControllerHandle controller, DeviceHandle device, DeviceStatus* status);
int ExecuteCalibration(ControllerHandle controller, DeviceHandle device);
int ExecuteColorMeasurememt(ControllerHandle controller, DeviceHandle device);
// The array, even when the answer is not 0, goes back to
// ReleaseColorMeasurementResult.
int GetColorMeasurememtResultFromCache(ControllerHandle controller, DeviceHandle device,
                                       ColorMeasurementResult** results, std::uint32_t* count);
int ReleaseColorMeasurementResult(ControllerHandle controller, ColorMeasurementResult* results);
// success: 1 the host accepted the line, 0 it did not.
int NotifyColorMeasurementSuccessOrFailure(ControllerHandle controller, DeviceHandle device,
                                           std::int32_t success);
int SetColorMeasurementMode(ControllerHandle controller, DeviceHandle device,
                            MeasurementModeSettings settings);
int RegisterCallback(ControllerHandle controller, EventCallback callback, void* userData);
int UnregisterCallback(ControllerHandle controller);

} // namespace ORVEL
