// The exports of the stand-in "EyeOne_iSis.dll": the reader functions the
// programs bind by import, and the test controls.
#include "ISisSimControl.h"
#include "SimulatedReader.h"
#include <contracts/XriteSdk.h>

using xritesim::SimulatedReader;

namespace {
// The exports below share this one instance. The first of them to be called creates it, and that
// reads the scenario from the environment.
SimulatedReader& Sim()
{
    return SimulatedReader::Instance();
}
} // namespace

extern "C" {

int XRITE_CALL ISIS_IsConnected(void)
{
    return Sim().IsConnected();
}

int XRITE_CALL ISIS_TriggerPreScan(void)
{
    return Sim().TriggerPreScan();
}

int XRITE_CALL ISIS_IsChartInserted(void)
{
    return Sim().IsChartInserted();
}

int XRITE_CALL ISIS_SetOption(const char* key, const char* value)
{
    // Null pointers pass through; the reader treats them as empty strings.
    return Sim().SetOption(key, value);
}

int XRITE_CALL ISIS_TriggerMeasurement(int reserved)
{
    return Sim().TriggerMeasurement(reserved);
}

int XRITE_CALL ISIS_GetSpectrum(float* spectrum, int row, int column)
{
    return Sim().GetSpectrum(spectrum, row, column);
}

int XRITE_CALL ISIS_MoveHome(void)
{
    return Sim().MoveHome();
}

int XRITE_CALL ISISSIM_Load(const char* scenario)
{
    // A std::string cannot be built from null. Null therefore loads an empty text, which means the
    // default scenario.
    return Sim().Load(scenario ? scenario : "");
}

int XRITE_CALL ISISSIM_GetState(const char* key, char* buffer, unsigned int size)
{
    // A null key becomes an empty one, which matches no state and is answered with kUnknownKey.
    return Sim().GetState(key ? key : "", buffer, size);
}

void XRITE_CALL ISISSIM_HoldCall(const char* call, const char* key, unsigned int nth)
{
    Sim().HoldCall(call ? call : "", key ? key : "", nth);
}

int XRITE_CALL ISISSIM_WaitHeld(unsigned int timeoutMs)
{
    return Sim().WaitHeld(timeoutMs);
}

void XRITE_CALL ISISSIM_Release(void)
{
    Sim().Release();
}

void XRITE_CALL ISISSIM_Disconnect(void)
{
    Sim().Disconnect();
}

} // extern "C"
