// The simulated hand-held instrument behind the exports of "i1Pro3.dll": the
// devices on the bus with their options, calibration and measurements, and a
// thread of the library's own that raises device events, among them those of
// a simulated operator who passes the instrument over the lines of a sheet.
//
// Locking: one mutex guards all state. It is never held while the program's
// callback runs, so the program may call back into the library from its
// callback; and no call of the program ever waits for the event thread while
// that thread is inside the callback.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CallLatch.h"
#include "CallTrace.h"
#include "Noise.h"
#include "Scenario.h"
#include "TableWorld.h"
#include <contracts/XriteSdk.h>

namespace xritesim {

class SimulatedI1Pro3 {
public:
    // The library's one instance, made on first use from the scenario in
    // the environment.
    static SimulatedI1Pro3& Instance();

    SimulatedI1Pro3();
    ~SimulatedI1Pro3();
    SimulatedI1Pro3(const SimulatedI1Pro3&) = delete;
    SimulatedI1Pro3& operator=(const SimulatedI1Pro3&) = delete;

    int GetDevices(const I1Pro3DeviceHandle** devices, unsigned int* count);
    int OpenDevice(I1Pro3DeviceHandle handle);
    int CloseDevice(I1Pro3DeviceHandle handle);
    int GetOption(I1Pro3DeviceHandle handle, const char* key, char* buffer, unsigned int* size);
    int SetOption(I1Pro3DeviceHandle handle, const char* key, const char* value);
    int SetGlobalOption(const char* key, const char* value);
    int Calibrate(I1Pro3DeviceHandle handle);
    int TriggerMeasurement(I1Pro3DeviceHandle handle);
    unsigned int GetNumberOfAvailableSamples(I1Pro3DeviceHandle handle);
    int GetSpectrum(I1Pro3DeviceHandle handle, float* spectrum, unsigned int sampleIndex);
    int RegisterDeviceEventHandler(I1Pro3DeviceEventCallback callback, void* context);

    // The table the instrument sits on ("i1iO3.dll", I1Pro3TableBridge.h).
    int TableConnectionStatus(I1Pro3DeviceHandle handle);
    int TableRegister();
    int TableSetPosition(I1Pro3DeviceHandle handle, float x, float y);
    int TableGetPosition(I1Pro3DeviceHandle handle, float* x, float* y);
    int TableScan(I1Pro3DeviceHandle handle, float x0, float y0, float x1, float y1);
    int TableHome(I1Pro3DeviceHandle handle);

    // Test controls (I1Pro3SimControl.h).
    int Load(const std::string& scenarioText);
    void RaiseEvent(I1Pro3DeviceHandle device, int event);
    void Unplug(I1Pro3DeviceHandle handle);
    int WaitIdle(unsigned int timeoutMs);
    int GetState(const std::string& key, char* buffer, unsigned int size);
    void HoldCall(const std::string& call, const std::string& key, unsigned int nth);
    int WaitHeld(unsigned int timeoutMs);
    void Release();
    void HoldEvents(bool hold);

private:
    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<std::mutex>;

    struct Device {
        DeviceConfig config;
        bool present = true;
        bool open = false;
        std::map<std::string, std::string> options;
        std::set<std::string> calibrated;          // modes
        std::vector<Spectrum> samples;             // of the last measurement
        std::optional<std::vector<Spectrum>> pass; // a pass not yet read
        std::string indicator;
        int indicatorSets = 0;
        Clock::time_point lastCall; // of the program, on this device
        int cues = 0;               // times the program set the device up for a hand scan
        Clock::time_point cueTime;
        int visorCues = 0; // times the program made the table's visor the head's point
        Clock::time_point visorCueTime;
    };

    struct Event {
        I1Pro3DeviceHandle device;
        int event;
    };

    enum class Outcome { Ignored, Accepted, Rejected };

    struct Operator {
        std::size_t step = 0;
        int page = 0;
        int line = 0;
        bool sheetDone = false;
        int attempts = 0; // rejected passes over the current line in "all"
        int ignored = 0;  // passes in a row that the program did not read
        Clock::time_point notBefore;
        std::optional<Clock::time_point> pauseUntil;
        int nextCorner = 0;
        std::optional<TablePoint> lastPress;
    };

    void Reset(const Scenario& scenario, const std::string& fault, Lock& lock);
    void ResetDeviceOptions(Device& device);
    Device* Find(I1Pro3DeviceHandle handle);
    // Find for a call of the program, which the operator waits out.
    Device* Touch(I1Pro3DeviceHandle handle);
    // Common checks of a call on one device; 0 when it may go on.
    int Usable(const Device* device) const;
    bool Injected(const char* call, const std::string& key, int& status);
    void Count(const char* call);
    // The latch of HoldCall: the call waits here, the lock given up, until
    // the test releases it. Called before the call looks at any device.
    void HoldHere(Lock& lock, const char* call, const std::string& key);
    void Trace(const std::string& text) { trace_.Line(text); }
    const ModeConfig* CurrentMode(const Device& device) const;
    std::string ReadOption(const Device& device, const std::string& key, bool& known) const;
    int WriteOption(Device& device, const std::string& key, const std::string& value);

    static bool IsTableKey(const std::string& key) { return key.rfind("I1PRO3T_", 0) == 0; }
    static std::string PointText(TablePoint point);
    static std::string JoinedNumbers(const std::vector<int>& numbers);

    // Event thread.
    void EnsureEventThread();
    void StopEventThread(Lock& lock);
    void Wake();
    void EventLoop();
    void Deliver(Lock& lock, I1Pro3DeviceHandle device, int event);
    // nullopt when the operator acted, else until when it waits (max: until
    // something changes).
    std::optional<Clock::time_point> OperatorTurn(Lock& lock);
    Device* OperatorDevice();
    std::vector<Spectrum> LineSpectra(int page, int line, int missing);
    Outcome PassOver(Lock& lock, Device& device, std::vector<Spectrum> spectra);
    void Advance();
    bool IsIdle() const;

    // The table.
    int TableUsable(const Device* device) const;
    int WriteTableOption(Device& device, const std::string& key, const std::string& value);
    Spectrum TableSpectrum(TablePoint point);
    // Lets the head move: the lock is given up meanwhile.
    void Travel(Lock& lock, int ms);
    TablePoint PressPoint(const Step& step);
    // Corner 0 to 2 of the sheet's first page as it lies on the table.
    TablePoint CornerPoint(int corner);
    std::optional<Clock::time_point> TableOperatorTurn(Lock& lock, Device& device,
                                                       const Step& step);

    std::mutex mutex_;
    std::condition_variable changed_;
    Scenario scenario_;
    std::string fault_; // a scenario fault: the library then lists no device
    std::vector<Device> devices_;
    std::vector<I1Pro3DeviceHandle> listed_; // the array GetDevices hands out
    std::map<std::string, std::string> globals_;
    std::map<std::string, int> calls_;
    std::vector<Failure> failures_;
    CallTrace trace_;
    Noise noise_;
    Operator operator_;
    int passes_ = 0;
    TableWorld table_;
    bool tableRegistered_ = false;
    std::vector<int> speedsSet_;  // accepted values of the scan speed option, in order
    std::vector<int> scanSpeeds_; // the speed of every scan begun
    int homes_ = 0;               // moves home completed

    I1Pro3DeviceEventCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::deque<Event> queue_;
    std::thread thread_;
    std::thread::id threadId_;
    bool running_ = false;
    bool stop_ = false;
    bool inCallback_ = false;
    bool waitingForChange_ = false;

    xritesim::CallLatch latch_;
    bool eventsHeld_ = false;
    // The calling thread of every call, numbered in order of appearance.
    CallTrace threadJournal_;
    std::vector<std::thread::id> callers_;
};

} // namespace xritesim
