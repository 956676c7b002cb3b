// The exports of the stand-in "i1Pro3.dll": the instrument functions the
// programs bind by import, and the test controls.
#include <string>

#include "I1Pro3SimControl.h"
#include "I1Pro3TableBridge.h"
#include "SimulatedI1Pro3.h"
#include <contracts/XriteSdk.h>

using xritesim::SimulatedI1Pro3;

namespace {
// The first call builds the one instance, and its constructor reads the scenario from the
// environment.
SimulatedI1Pro3& Sim()
{
    return SimulatedI1Pro3::Instance();
}
} // namespace

extern "C" {

// The array handed out stays the library's own: the caller must not free it, and the next
// successful listing rewrites it.
int XRITE_CALL I1PRO3_GetDevices(const I1Pro3DeviceHandle** devices, unsigned int* count)
{
    return Sim().GetDevices(devices, count);
}

int XRITE_CALL I1PRO3_OpenDevice(I1Pro3DeviceHandle device)
{
    return Sim().OpenDevice(device);
}

int XRITE_CALL I1PRO3_CloseDevice(I1Pro3DeviceHandle device)
{
    return Sim().CloseDevice(device);
}

int XRITE_CALL I1PRO3_GetOption(I1Pro3DeviceHandle device, const char* key, char* buffer,
                                unsigned int* size)
{
    return Sim().GetOption(device, key, buffer, size);
}

int XRITE_CALL I1PRO3_SetOption(I1Pro3DeviceHandle device, const char* key, const char* value)
{
    return Sim().SetOption(device, key, value);
}

int XRITE_CALL I1PRO3_SetGlobalOption(const char* key, const char* value)
{
    return Sim().SetGlobalOption(key, value);
}

int XRITE_CALL I1PRO3_Calibrate(I1Pro3DeviceHandle device)
{
    return Sim().Calibrate(device);
}

int XRITE_CALL I1PRO3_TriggerMeasurement(I1Pro3DeviceHandle device)
{
    return Sim().TriggerMeasurement(device);
}

// Answers a count and no status, so a closed, unplugged or unknown device reads as 0 samples.
unsigned int XRITE_CALL I1PRO3_GetNumberOfAvailableSamples(I1Pro3DeviceHandle device)
{
    return Sim().GetNumberOfAvailableSamples(device);
}

// The caller's buffer must hold a whole I1Pro3Spectrum, since that many bytes are copied on
// success.
int XRITE_CALL I1PRO3_GetSpectrum(I1Pro3DeviceHandle device, float* spectrum,
                                  unsigned int sampleIndex)
{
    return Sim().GetSpectrum(device, spectrum, sampleIndex);
}

// A null callback takes the handler away and waits for a delivery under way, so a caller must not
// hold a lock that the handler needs.
int XRITE_CALL I1PRO3_RegisterDeviceEventHandler(I1Pro3DeviceEventCallback callback, void* context)
{
    return Sim().RegisterDeviceEventHandler(callback, context);
}

int XRITE_CALL I1PRO3SIM_TableConnectionStatus(I1Pro3DeviceHandle device)
{
    return Sim().TableConnectionStatus(device);
}

int XRITE_CALL I1PRO3SIM_TableRegister(void)
{
    return Sim().TableRegister();
}

int XRITE_CALL I1PRO3SIM_TableSetPosition(I1Pro3DeviceHandle device, float x, float y)
{
    return Sim().TableSetPosition(device, x, y);
}

int XRITE_CALL I1PRO3SIM_TableGetPosition(I1Pro3DeviceHandle device, float* x, float* y)
{
    return Sim().TableGetPosition(device, x, y);
}

int XRITE_CALL I1PRO3SIM_TableScan(I1Pro3DeviceHandle device, float x0, float y0, float x1,
                                   float y1)
{
    return Sim().TableScan(device, x0, y0, x1, y1);
}

int XRITE_CALL I1PRO3SIM_TableHome(I1Pro3DeviceHandle device)
{
    return Sim().TableHome(device);
}

// A null pointer is replaced first, because a std::string cannot be built from one.
int XRITE_CALL I1PRO3SIM_Load(const char* scenario)
{
    return Sim().Load(scenario ? scenario : "");
}

// Queues the event and returns, as a rule before the handler has run. WaitIdle is the way to wait
// for its end.
void XRITE_CALL I1PRO3SIM_RaiseEvent(I1Pro3DeviceHandle device, int event)
{
    Sim().RaiseEvent(device, event);
}

void XRITE_CALL I1PRO3SIM_Unplug(I1Pro3DeviceHandle device)
{
    Sim().Unplug(device);
}

// Answers kFailure when the time runs out before the event thread has come to rest.
int XRITE_CALL I1PRO3SIM_WaitIdle(unsigned int timeoutMs)
{
    return Sim().WaitIdle(timeoutMs);
}

// The buffer needs room for the text and its terminating zero, otherwise nothing is written to it.
int XRITE_CALL I1PRO3SIM_GetState(const char* key, char* buffer, unsigned int size)
{
    return Sim().GetState(key ? key : "", buffer, size);
}

void XRITE_CALL I1PRO3SIM_HoldCall(const char* call, const char* key, unsigned int nth)
{
    Sim().HoldCall(call ? call : "", key ? key : "", nth);
}

int XRITE_CALL I1PRO3SIM_WaitHeld(unsigned int timeoutMs)
{
    return Sim().WaitHeld(timeoutMs);
}

void XRITE_CALL I1PRO3SIM_Release(void)
{
    Sim().Release();
}

void XRITE_CALL I1PRO3SIM_HoldEvents(int hold)
{
    Sim().HoldEvents(hold != 0);
}

} // extern "C"
