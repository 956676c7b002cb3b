// The twelve exports of "orvelio.dll" and the test controls. A `fail`
// statement of the scenario makes a call answer its status and do nothing.
#include "SimulatedLibrary.h"

#include "OrvelIoSimControl.h"

#include <contracts/OrvelIo.h>

using orveliosim::SimulatedLibrary;

namespace {

// Every export and test control below reaches the simulator through here, so they work on the same
// scenario and state.
SimulatedLibrary& Library()
{
    return SimulatedLibrary::Instance();
}

// The status a call answers before it does anything: 4 once the library's
// state is gone (a program that calls in during its own static
// destruction), else the fault a `fail` statement injects, or 0.
OrvelIoStatus Refused(const char* call)
{
    if (SimulatedLibrary::Ended(call))
        return 4;
    return Library().Fault(call);
}

} // namespace

extern "C" {

ORVELIO_EXPORT OrvelIoStatus IOInit(std::int32_t /*option*/)
{
    if (SimulatedLibrary::Ended("IOInit"))
        return 4;
    Library().Init(); // the scenario is read before any fault applies
    if (const OrvelIoStatus fault = Library().Fault("IOInit"))
        return fault;
    return 0;
}

ORVELIO_EXPORT void IOExit()
{
    if (Refused("IOExit") == 0)
        Library().Exit();
}

ORVELIO_EXPORT OrvelIoStatus IOStartDiscovery(OrvelIoDiscoveryRegistration* registration)
{
    if (const OrvelIoStatus fault = Refused("IOStartDiscovery"))
        return fault;
    return Library().StartDiscovery(registration);
}

ORVELIO_EXPORT void IOStopDiscovery()
{
    if (Refused("IOStopDiscovery") == 0)
        Library().StopDiscovery();
}

ORVELIO_EXPORT OrvelIoStatus IOOpen(std::uint32_t deviceId, std::uint32_t* handle,
                                    OrvelIoEventRegistration* events)
{
    if (const OrvelIoStatus fault = Refused("IOOpen"))
        return fault;
    return Library().Open(deviceId, handle, events);
}

ORVELIO_EXPORT void IOClose(std::uint32_t* handle)
{
    if (Refused("IOClose") == 0)
        Library().Close(handle);
}

ORVELIO_EXPORT OrvelIoStatus IOWrite(std::uint32_t handle, const std::uint8_t* bytes,
                                     std::uint32_t count, std::uint32_t /*timeoutSeconds*/)
{
    if (const OrvelIoStatus fault = Refused("IOWrite"))
        return fault;
    return Library().Write(handle, bytes, count);
}

ORVELIO_EXPORT OrvelIoStatus IORead(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count,
                                    std::uint32_t timeoutSeconds)
{
    if (const OrvelIoStatus fault = Refused("IORead"))
        return fault;
    return Library().Read(handle, buffer, count, timeoutSeconds);
}

ORVELIO_EXPORT OrvelIoStatus IOGetConnectionType(std::uint32_t deviceId, std::int32_t* type)
{
    if (const OrvelIoStatus fault = Refused("IOGetConnectionType"))
        return fault;
    return Library().GetConnectionType(deviceId, type);
}

ORVELIO_EXPORT OrvelIoStatus IOGetDeviceName(std::uint32_t deviceId, char* buffer,
                                             std::uint32_t size)
{
    if (const OrvelIoStatus fault = Refused("IOGetDeviceName"))
        return fault;
    return Library().GetDeviceName(deviceId, buffer, size);
}

ORVELIO_EXPORT OrvelIoStatus IOGetUnitIdentifier(std::uint32_t deviceId, std::uint8_t* buffer,
                                                 std::uint32_t* length, std::uint32_t size)
{
    if (const OrvelIoStatus fault = Refused("IOGetUnitIdentifier"))
        return fault;
    return Library().GetUnitIdentifier(deviceId, buffer, length, size);
}

#if !defined(ORVELIOSIM_WITHOUT_IGNORE_EVENTS)
ORVELIO_EXPORT void IOIgnoreBLEEventNotification(std::uint32_t handle, std::int32_t ignore)
{
    if (Refused("IOIgnoreBLEEventNotification") == 0)
        Library().IgnoreEvents(handle, ignore);
}
#endif

ORVELIO_EXPORT int ORVELIOSIM_Load(const char* scenario)
{
    if (SimulatedLibrary::Ended("ORVELIOSIM_Load"))
        return 1;
    return Library().Load(scenario);
}

ORVELIO_EXPORT int ORVELIOSIM_WaitOperator(unsigned int timeoutMs)
{
    if (SimulatedLibrary::Ended("ORVELIOSIM_WaitOperator"))
        return 1;
    return Library().WaitOperator(timeoutMs);
}

ORVELIO_EXPORT int ORVELIOSIM_Hold(const char* request)
{
    if (SimulatedLibrary::Ended("ORVELIOSIM_Hold") || request == nullptr)
        return 1;
    return Library().Hold(request);
}

ORVELIO_EXPORT int ORVELIOSIM_WaitHeld(unsigned int timeoutMs)
{
    if (SimulatedLibrary::Ended("ORVELIOSIM_WaitHeld"))
        return 1;
    return Library().WaitHeld(timeoutMs);
}

ORVELIO_EXPORT void ORVELIOSIM_Release()
{
    if (!SimulatedLibrary::Ended("ORVELIOSIM_Release"))
        Library().Release();
}

ORVELIO_EXPORT int ORVELIOSIM_SendEvent(unsigned char event)
{
    if (SimulatedLibrary::Ended("ORVELIOSIM_SendEvent"))
        return 1;
    return Library().SendEvent(event);
}

ORVELIO_EXPORT long long ORVELIOSIM_GetState(const char* key)
{
    if (SimulatedLibrary::Ended("ORVELIOSIM_GetState"))
        return -1;
    return key != nullptr ? Library().State(key) : -1;
}

} // extern "C"
