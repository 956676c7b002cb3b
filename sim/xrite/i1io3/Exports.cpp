// The exports of the stand-in "i1iO3.dll": the table functions the programs
// bind by import. The table's world lives with the instrument's in
// "i1Pro3.dll" (see I1Pro3TableBridge.h).
#include "I1Pro3TableBridge.h"
#include <contracts/XriteSdk.h>

extern "C" {

int XRITE_CALL I1PRO3_GetConnectionStatus(I1Pro3DeviceHandle device)
{
    return I1PRO3SIM_TableConnectionStatus(device);
}

int XRITE_CALL I1PRO3_RegisterTableExtensions(void)
{
    return I1PRO3SIM_TableRegister();
}

int XRITE_CALL I1PRO3_SetPosition(I1Pro3DeviceHandle device, float x, float y)
{
    return I1PRO3SIM_TableSetPosition(device, x, y);
}

int XRITE_CALL I1PRO3_GetPosition(I1Pro3DeviceHandle device, float* x, float* y)
{
    return I1PRO3SIM_TableGetPosition(device, x, y);
}

int XRITE_CALL I1PRO3_Scan(I1Pro3DeviceHandle device, float x0, float y0, float x1, float y1)
{
    return I1PRO3SIM_TableScan(device, x0, y0, x1, y1);
}

int XRITE_CALL I1PRO3_MoveToHomePosition(I1Pro3DeviceHandle device)
{
    return I1PRO3SIM_TableHome(device);
}

} // extern "C"
