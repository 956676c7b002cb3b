// Call contract of the three X-Rite instrument libraries, bound by import:
// "i1Pro3.dll" (the hand-held instrument), "i1iO3.dll" (the scanning table
// that carries it) and "EyeOne_iSis.dll" (the chart reader). Plain C calls;
// unless stated a call returns a status, 0 meaning success. A spectrum is a
// block of 36 four-byte values that the program never interprets.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define XRITE_EXPORT __declspec(dllexport)
#define XRITE_IMPORT __declspec(dllimport)
#define XRITE_CALL __cdecl
#else
#define XRITE_EXPORT __attribute__((visibility("default")))
#define XRITE_IMPORT
#define XRITE_CALL
#endif

// Each library defines its own *_BUILDING macro while it is compiled.
#if defined(I1PRO3_BUILDING)
#define I1PRO3_API XRITE_EXPORT
#else
#define I1PRO3_API XRITE_IMPORT
#endif
#if defined(I1IO3_BUILDING)
#define I1IO3_API XRITE_EXPORT
#else
#define I1IO3_API XRITE_IMPORT
#endif
#if defined(ISIS_BUILDING)
#define ISIS_API XRITE_EXPORT
#else
#define ISIS_API XRITE_IMPORT
#endif

extern "C" {

typedef std::uint32_t I1Pro3DeviceHandle;

enum { I1PRO3_SPECTRUM_VALUES = 36 };
typedef float I1Pro3Spectrum[I1PRO3_SPECTRUM_VALUES];

// Device events: 1 a measurement was taken (the button was released after a
// pass), 2 and 17 further device notices, 18 the device was removed.
enum {
    I1PRO3_EVENT_MEASUREMENT = 1,
    I1PRO3_EVENT_2 = 2,
    I1PRO3_EVENT_17 = 17,
    I1PRO3_EVENT_DEVICE_REMOVED = 18,
};

// Called on a thread of the library whenever a device event occurs.
typedef void(XRITE_CALL* I1Pro3DeviceEventCallback)(I1Pro3DeviceHandle device, int event,
                                                    void* context);

// --- i1Pro3.dll ---------------------------------------------------------------

// The array belongs to the library and stays readable until the next call.
I1PRO3_API int XRITE_CALL I1PRO3_GetDevices(const I1Pro3DeviceHandle** devices,
                                            unsigned int* count);
I1PRO3_API int XRITE_CALL I1PRO3_OpenDevice(I1Pro3DeviceHandle device);
I1PRO3_API int XRITE_CALL I1PRO3_CloseDevice(I1Pro3DeviceHandle device);
// With a null buffer *size becomes the size the text needs, its NUL included;
// with a buffer of *size bytes the NUL-terminated text is written into it.
I1PRO3_API int XRITE_CALL I1PRO3_GetOption(I1Pro3DeviceHandle device, const char* key, char* buffer,
                                           unsigned int* size);
I1PRO3_API int XRITE_CALL I1PRO3_SetOption(I1Pro3DeviceHandle device, const char* key,
                                           const char* value);
I1PRO3_API int XRITE_CALL I1PRO3_SetGlobalOption(const char* key, const char* value);
I1PRO3_API int XRITE_CALL I1PRO3_Calibrate(I1Pro3DeviceHandle device);
I1PRO3_API int XRITE_CALL I1PRO3_TriggerMeasurement(I1Pro3DeviceHandle device);
// The sample count of the last measurement, not a status.
I1PRO3_API unsigned int XRITE_CALL I1PRO3_GetNumberOfAvailableSamples(I1Pro3DeviceHandle device);
I1PRO3_API int XRITE_CALL I1PRO3_GetSpectrum(I1Pro3DeviceHandle device, float* spectrum,
                                             unsigned int sampleIndex);
// Result ignored by the callers.
I1PRO3_API int XRITE_CALL I1PRO3_RegisterDeviceEventHandler(I1Pro3DeviceEventCallback callback,
                                                            void* context);

// --- i1iO3.dll (the table; same prefix) ----------------------------------------

// A connection state, not a status; 15 means the instrument sits on the table.
I1IO3_API int XRITE_CALL I1PRO3_GetConnectionStatus(I1Pro3DeviceHandle device);
// Result ignored; called once before any table call.
I1IO3_API int XRITE_CALL I1PRO3_RegisterTableExtensions(void);
I1IO3_API int XRITE_CALL I1PRO3_SetPosition(I1Pro3DeviceHandle device, float x, float y);
I1IO3_API int XRITE_CALL I1PRO3_GetPosition(I1Pro3DeviceHandle device, float* x, float* y);
// Afterwards the samples are readable as after a trigger.
I1IO3_API int XRITE_CALL I1PRO3_Scan(I1Pro3DeviceHandle device, float x0, float y0, float x1,
                                     float y1);
// Result ignored.
I1IO3_API int XRITE_CALL I1PRO3_MoveToHomePosition(I1Pro3DeviceHandle device);

// --- EyeOne_iSis.dll (addressed without a device handle) ----------------------

ISIS_API int XRITE_CALL ISIS_IsConnected(void);
ISIS_API int XRITE_CALL ISIS_TriggerPreScan(void);
// 7 while no chart is in.
ISIS_API int XRITE_CALL ISIS_IsChartInserted(void);
ISIS_API int XRITE_CALL ISIS_SetOption(const char* key, const char* value);
ISIS_API int XRITE_CALL ISIS_TriggerMeasurement(int reserved);
ISIS_API int XRITE_CALL ISIS_GetSpectrum(float* spectrum, int row, int column);
// Result ignored.
ISIS_API int XRITE_CALL ISIS_MoveHome(void);

} // extern "C"
