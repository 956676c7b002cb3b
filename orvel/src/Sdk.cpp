/*
 * Offers the Controller class as free functions that take a handle, which is simply the pointer to
 * the object. Initialize creates the controller, the other calls forward to it, and Finalize
 * destroys it, after which the handle must not be used. A null controller gives kFailure
 * everywhere; other arguments pass through unchanged for the Controller to judge. Initialize and
 * GetColorMeasurememtResultFromCache also turn exceptions into status codes.
 */
#include "orvel/Sdk.h"

#include "orvel/Status.h"

#include <memory>
#include <new>

namespace ORVEL {

int Initialize(ControllerHandle* controller, const IoFunctionTable* table, std::int32_t option)
{
    if (controller == nullptr)
        return kFailure;
    try {
        // The unique_ptr owns the object until initialization has succeeded, so an error status or
        // an exception destroys it. The caller's handle is written only on success and otherwise
        // keeps its old value.
        auto created = std::make_unique<Controller>();
        const int status = created->Initialize(table, option);
        if (status != kSuccess)
            return status;
        *controller = created.release();
        return kSuccess;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kFailure;
    }
}

// Deletes the controller whatever its own Finalize returns. A status other than kSuccess therefore
// does not mean the call can be repeated: the handle is gone either way.
int Finalize(ControllerHandle controller)
{
    if (controller == nullptr)
        return kFailure;
    const int status = controller->Finalize();
    delete controller;
    return status;
}

int StartSearchDevice(ControllerHandle controller, DiscoveryCallback callback, void* context)
{
    return controller != nullptr ? controller->StartSearchDevice(callback, context) : kFailure;
}

int StopSearchDevice(ControllerHandle controller)
{
    return controller != nullptr ? controller->StopSearchDevice() : kFailure;
}

int Open(ControllerHandle controller, const _ORVEL_DISCOVERYDEVICEINFO* device,
         std::int32_t connectionType, DeviceHandle* opened)
{
    return controller != nullptr ? controller->Open(device, connectionType, opened) : kFailure;
}

int Close(ControllerHandle controller, DeviceHandle device)
{
    return controller != nullptr ? controller->Close(device) : kFailure;
}

int GetStatus(ControllerHandle controller, DeviceHandle device, DeviceStatus* status)
{
    return controller != nullptr ? controller->GetStatus(device, status) : kFailure;
}

int ExecuteCalibration(ControllerHandle controller, DeviceHandle device)
{
    return controller != nullptr ? controller->ExecuteCalibration(device) : kFailure;
}

int ExecuteColorMeasurememt(ControllerHandle controller, DeviceHandle device)
{
    return controller != nullptr ? controller->ExecuteColorMeasurememt(device) : kFailure;
}

int GetColorMeasurememtResultFromCache(ControllerHandle controller, DeviceHandle device,
                                       ColorMeasurementResult** results, std::uint32_t* count)
{
    if (controller == nullptr)
        return kFailure;
    // Keeps exceptions from reaching the caller, with the same mapping as in Initialize:
    // std::bad_alloc becomes kOutOfMemory, anything else kFailure.
    try {
        return controller->GetColorMeasurememtResultFromCache(device, results, count);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kFailure;
    }
}

// Needs the controller as well as the results, so results have to be released before Finalize
// destroys it.
int ReleaseColorMeasurementResult(ControllerHandle controller, ColorMeasurementResult* results)
{
    return controller != nullptr ? controller->ReleaseColorMeasurementResult(results) : kFailure;
}

int NotifyColorMeasurementSuccessOrFailure(ControllerHandle controller, DeviceHandle device,
                                           std::int32_t success)
{
    return controller != nullptr
               ? controller->NotifyColorMeasurementSuccessOrFailure(device, success)
               : kFailure;
}

int SetColorMeasurementMode(ControllerHandle controller, DeviceHandle device,
                            MeasurementModeSettings settings)
{
    return controller != nullptr ? controller->SetColorMeasurementMode(device, settings) : kFailure;
}

int RegisterCallback(ControllerHandle controller, EventCallback callback, void* userData)
{
    return controller != nullptr ? controller->RegisterCallback(callback, userData) : kFailure;
}

int UnregisterCallback(ControllerHandle controller)
{
    return controller != nullptr ? controller->UnregisterCallback() : kFailure;
}

} // namespace ORVEL
