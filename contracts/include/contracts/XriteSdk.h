// Call contract of the three X-Rite instrument libraries, bound by import:
// "i1Pro3.dll" (the hand-held instrument), "i1iO3.dll" (the scanning table
// that carries it) and "EyeOne_iSis.dll" (the chart reader). Plain C calls;
// unless stated a call returns a status, 0 meaning success. A spectrum is a
// block of 36 four-byte values that the program never interprets.
//
// Threads. Chromavane calls these libraries from several threads at once:
// the request thread, a back-end's worker (the i1iO3 table, the i1iSis
// reader) and the i1Pro3 library's own event thread, from inside the event
// callback. Each library keeps its own calls apart; no caller serialises
// them. What the callers rely on besides:
// - The event callback comes on a thread of the library. It may call back
//   into the library (the hand-held back-end triggers, reads the pass's
//   spectra and sets the indicator from inside it) and may block there for
//   as long as booking a line takes (the controller's state lock, the chart
//   library, writing the CID); on the table, a removed device blocks it
//   until the worker has stopped, after the move under way.
// - Two calls wait for a delivery under way unless made from inside it:
//   unregistering the callback and the global option "Reset". Call them
//   holding no lock the callback takes (the controller's state lock).
// - Every other call returns without waiting for the callback, so it may be
//   made holding the state lock (StartScan sets options under it).
// - Calls that move the table's head or measure on the table or the reader
//   (position, scan, spot, home, pre-scan, pass) block for as long as that
//   takes, seconds at a time. They run on the request thread or the worker,
//   never inside the event callback.
// Each entry below says on which threads it is called.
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

// Called on a thread of the library whenever a device event occurs; it may
// call into the library and block (see Threads above).
typedef void(XRITE_CALL* I1Pro3DeviceEventCallback)(I1Pro3DeviceHandle device, int event,
                                                    void* context);

// --- i1Pro3.dll ---------------------------------------------------------------

// The array belongs to the library and stays readable until the next call.
// Request thread (OpenDevice).
I1PRO3_API int XRITE_CALL I1PRO3_GetDevices(const I1Pro3DeviceHandle** devices,
                                            unsigned int* count);
// Request thread (OpenDevice).
I1PRO3_API int XRITE_CALL I1PRO3_OpenDevice(I1Pro3DeviceHandle device);
// Request thread (OpenDevice, Exit, destruction), or inside the event
// callback when the device is removed.
I1PRO3_API int XRITE_CALL I1PRO3_CloseDevice(I1Pro3DeviceHandle device);
// With a null buffer *size becomes the size the text needs, its NUL included;
// with a buffer of *size bytes the NUL-terminated text is written into it.
// Request thread (the device check).
I1PRO3_API int XRITE_CALL I1PRO3_GetOption(I1Pro3DeviceHandle device, const char* key, char* buffer,
                                           unsigned int* size);
// Request thread (under the state lock in StartScan), the worker (the
// table's options) and inside the event callback (the indicator).
I1PRO3_API int XRITE_CALL I1PRO3_SetOption(I1Pro3DeviceHandle device, const char* key,
                                           const char* value);
// Request thread (construction, close), or inside the event callback when
// the device is removed. "Reset" waits for a delivery under way.
I1PRO3_API int XRITE_CALL I1PRO3_SetGlobalOption(const char* key, const char* value);
// Request thread; under the state lock when the table's StartScan
// calibrates.
I1PRO3_API int XRITE_CALL I1PRO3_Calibrate(I1Pro3DeviceHandle device);
// Inside the event callback (a hand pass) or on the table's worker (a spot,
// which moves the head).
I1PRO3_API int XRITE_CALL I1PRO3_TriggerMeasurement(I1Pro3DeviceHandle device);
// The sample count of the last measurement, not a status. It and
// I1PRO3_GetSpectrum are called on the thread that triggered, right after.
I1PRO3_API unsigned int XRITE_CALL I1PRO3_GetNumberOfAvailableSamples(I1Pro3DeviceHandle device);
I1PRO3_API int XRITE_CALL I1PRO3_GetSpectrum(I1Pro3DeviceHandle device, float* spectrum,
                                             unsigned int sampleIndex);
// Result ignored by the callers.
// Request thread, at construction and (null callback) destruction; the
// null registration waits for a delivery under way.
I1PRO3_API int XRITE_CALL I1PRO3_RegisterDeviceEventHandler(I1Pro3DeviceEventCallback callback,
                                                            void* context);

// --- i1iO3.dll (the table; same prefix) ----------------------------------------

// A connection state, not a status; 15 means the instrument sits on the table.
// Request thread (the device check).
I1IO3_API int XRITE_CALL I1PRO3_GetConnectionStatus(I1Pro3DeviceHandle device);
// Result ignored; called once before any table call, on the request thread
// at construction.
I1IO3_API int XRITE_CALL I1PRO3_RegisterTableExtensions(void);
// Moves the head: request thread (StartMeasurePosition) or the worker.
I1IO3_API int XRITE_CALL I1PRO3_SetPosition(I1Pro3DeviceHandle device, float x, float y);
// Inside the event callback (a taught corner) or on the worker.
I1IO3_API int XRITE_CALL I1PRO3_GetPosition(I1Pro3DeviceHandle device, float* x, float* y);
// Afterwards the samples are readable as after a trigger.
// The worker; blocks while the head crosses the line.
I1IO3_API int XRITE_CALL I1PRO3_Scan(I1Pro3DeviceHandle device, float x0, float y0, float x1,
                                     float y1);
// Result ignored. Moves the head: the worker, at the end of a scan.
I1IO3_API int XRITE_CALL I1PRO3_MoveToHomePosition(I1Pro3DeviceHandle device);

// --- EyeOne_iSis.dll (addressed without a device handle) ----------------------

// Request thread (OpenDevice; StartScan under the state lock).
ISIS_API int XRITE_CALL ISIS_IsConnected(void);
// The worker; blocks for the pre-scan.
ISIS_API int XRITE_CALL ISIS_TriggerPreScan(void);
// 7 while no chart is in.
// Request thread (StartScan, under the state lock) and the worker's sheet
// poll.
ISIS_API int XRITE_CALL ISIS_IsChartInserted(void);
// Request thread (OpenDevice; StartScan under the state lock).
ISIS_API int XRITE_CALL ISIS_SetOption(const char* key, const char* value);
// The worker; blocks for the pass (two rows).
ISIS_API int XRITE_CALL ISIS_TriggerMeasurement(int reserved);
// The worker.
ISIS_API int XRITE_CALL ISIS_GetSpectrum(float* spectrum, int row, int column);
// Result ignored. The worker, at the end of a read.
ISIS_API int XRITE_CALL ISIS_MoveHome(void);

} // extern "C"
