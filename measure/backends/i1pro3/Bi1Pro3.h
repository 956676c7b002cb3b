// Back-end of the hand-held i1Pro3: finds and checks the device, sets its
// options, calibrates it, arms it for hand scans, turns the library's device
// events into calls on the controller and reads the measured spectra.
//
// Threads. Requests call in on the request thread; the library calls the
// event callback on a thread of its own, where a pass over a line is read
// and handed to the controller. The device handle, the armed flag, the
// expected sample count and the device's scan kind are atomic, so either
// thread may read or write them. An event is delivered only while the
// back-end is attached; DetachEvents waits for a delivery under way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/InstrumentEventHandlers.h"
#include "base/MeasureRecord.h"
#include <contracts/XriteSdk.h>

class CBi1Pro3 {
public:
    // Registers for the library's device events; raises traced::runtime_error
    // "I1PRO3_SetGlobalOption failed" when the LED option cannot be set.
    explicit CBi1Pro3(II1Pro3EventHandler* handler);
    virtual ~CBi1Pro3();

    CBi1Pro3(const CBi1Pro3&) = delete;
    CBi1Pro3& operator=(const CBi1Pro3&) = delete;

    // Answer codes, 0 for success, unless stated.
    virtual int OpenDevice();
    virtual int CloseDevice();
    virtual int StartScan(unsigned int count);
    virtual int Calibration();
    virtual void EndScan();
    virtual int CheckSampleCount();
    virtual int ReadScanResult(SpectrumList& spectra);
    virtual int CheckDevice(I1Pro3DeviceHandle device, bool& noScan, bool& singleScan);
    virtual int OnScanFinished();
    virtual int OnEvent17(I1Pro3DeviceHandle device);
    virtual int OnDeviceRemoved(I1Pro3DeviceHandle device);
    virtual int OnMeasureEvent(I1Pro3DeviceHandle device);
    virtual int OnEvent2(I1Pro3DeviceHandle device);

    // The controller sets the count of the next page's lines.
    void SetExpectedSamples(unsigned int count) { expectedSamples_.store(count); }
    unsigned int ExpectedSamples() const { return expectedSamples_.load(); }
    bool IsArmed() const { return armed_.load(); }
    bool IsSingleScan() const { return singleScan_.load(); }
    bool IsNoScan() const { return noScan_.load(); }
    I1Pro3DeviceHandle Device() const { return device_.load(); }

    // No event reaches the handler afterwards; a delivery under way on
    // another thread is waited for. Call it before the handler goes away,
    // without holding a lock that event handling takes.
    void DetachEvents();

protected:
    // The two-step read of an option text; empty when either step fails.
    static std::string GetOptionText(I1Pro3DeviceHandle device, const char* key);
    // The same read, answering the translated status of the step that
    // failed (text then empty), for a caller that must tell a failed read
    // from an empty text.
    static int ReadOptionText(I1Pro3DeviceHandle device, const char* key, std::string& text);
    // Sets an option of the open device; the translated status.
    int SetDeviceOption(const char* key, const char* value);
    int ModeProbe(I1Pro3DeviceHandle device, bool& reflectanceScanUsable);
    // Reads the last measurement's spectra (result index "M2") into the
    // list: 105 unless it holds expected samples, else the translated status
    // of the first step that fails.
    int ReadSamples(unsigned int expected, SpectrumList& spectra);

    std::atomic<I1Pro3DeviceHandle> device_{0};
    std::atomic<unsigned int> expectedSamples_{0};
    std::atomic<bool> singleScan_{false};
    std::atomic<bool> noScan_{false};
    char revisionLow_ = 'A';
    char revisionHigh_ = 'Z';
    std::atomic<bool> armed_{false};
    II1Pro3EventHandler* const handler_;

private:
    static void XRITE_CALL EventCallback(I1Pro3DeviceHandle device, int event, void* context);
    void DispatchEvent(I1Pro3DeviceHandle device, int event);
    bool EnterEvent();
    void LeaveEvent();

    std::mutex eventMutex_;
    std::condition_variable eventsDone_;
    int eventsInFlight_ = 0;
    bool detached_ = false;
};
