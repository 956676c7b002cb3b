// How the table stand-in "i1iO3.dll" reaches the instrument it carries: the
// table's world lives beside the instrument's in "i1Pro3.dll" (one device
// state per process, one lock, one event thread), and "i1iO3.dll" exports
// the table functions of the contract on top of these. Not for programs.
#pragma once

#include <contracts/XriteSdk.h>

extern "C" {

I1PRO3_API int XRITE_CALL I1PRO3SIM_TableConnectionStatus(I1Pro3DeviceHandle device);
I1PRO3_API int XRITE_CALL I1PRO3SIM_TableRegister(void);
I1PRO3_API int XRITE_CALL I1PRO3SIM_TableSetPosition(I1Pro3DeviceHandle device, float x, float y);
I1PRO3_API int XRITE_CALL I1PRO3SIM_TableGetPosition(I1Pro3DeviceHandle device, float* x, float* y);
I1PRO3_API int XRITE_CALL I1PRO3SIM_TableScan(I1Pro3DeviceHandle device, float x0, float y0,
                                              float x1, float y1);
I1PRO3_API int XRITE_CALL I1PRO3SIM_TableHome(I1Pro3DeviceHandle device);

} // extern "C"
