// The state of the stand-in "orvelio.dll": the instruments of the scenario,
// the open channels with their byte streams, and the library's own threads
// (discovery, events and timers, the operator). No lock of the library is
// held while a callback of the program runs.
#pragma once

#include "CallTrace.h"
#include "Noise.h"
#include "Rm40Instrument.h"
#include "Scenario.h"

#include <contracts/OrvelIo.h>
#include <platform/ConditionVariable.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orveliosim {

class SimulatedLibrary {
public:
    static SimulatedLibrary& Instance();
    ~SimulatedLibrary();
    // True, and said on standard error, once the library's state has been
    // destroyed (at process exit): a call then must not touch it.
    static bool Ended(const char* call);

    int Load(const char* text);
    int WaitOperator(unsigned timeoutMs);
    long long State(const std::string& key);
    // Latches for tests: hold back the reply to the next request of a kind,
    // wait until one is held, send what is held; an event byte sent now.
    int Hold(const std::string& request);
    int WaitHeld(unsigned timeoutMs);
    void Release();
    int SendEvent(std::uint8_t event);

    OrvelIoStatus Init();
    void Exit();
    OrvelIoStatus StartDiscovery(const OrvelIoDiscoveryRegistration* registration);
    void StopDiscovery();
    OrvelIoStatus Open(std::uint32_t deviceId, std::uint32_t* handle,
                       const OrvelIoEventRegistration* events);
    void Close(std::uint32_t* handle);
    OrvelIoStatus Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count);
    OrvelIoStatus Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count,
                       std::uint32_t timeoutSeconds);
    OrvelIoStatus GetConnectionType(std::uint32_t deviceId, std::int32_t* type);
    OrvelIoStatus GetDeviceName(std::uint32_t deviceId, char* buffer, std::uint32_t size);
    OrvelIoStatus GetUnitIdentifier(std::uint32_t deviceId, std::uint8_t* buffer,
                                    std::uint32_t* length, std::uint32_t size);
    void IgnoreEvents(std::uint32_t handle, std::int32_t ignore);

    // The status a `fail` statement injects into this call now, or 0.
    OrvelIoStatus Fault(const char* call);

private:
    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<platform::Mutex>;

    struct Instrument {
        DeviceSpec description;
        bool present = true;
        std::unique_ptr<Rm40Instrument> rm40;
    };
    struct Channel {
        std::uint32_t handle = 0;
        std::size_t instrument = 0;
        OrvelIoEventRegistration events{};
        bool ignoring = false;
        std::deque<std::uint8_t> outgoing;
        std::vector<Bytes> pendingReplies;
        Clock::time_point replyReady;
        bool repliesHeld = false; // by a test's latch, until Release
        Bytes held;               // event bytes due during an exchange: sent ahead of its reply
        Bytes deferred;           // event bytes due while events were ignored and no reply pending
        int delivering = 0;
        Clock::time_point lastCall = Clock::now(); // of a read or write
    };
    enum class TimerKind { Event, CalibrationDone, MeasurementDone };
    struct Timer {
        TimerKind kind;
        std::uint32_t handle;
        std::uint8_t event;
    };

    SimulatedLibrary() = default;
    void LoadFromEnvironment(Lock& lock);
    void StopThreads(Lock& lock);
    void StartThreads();
    void ResetWorld();
    void OpenTrace();
    void TraceEvent(std::uint8_t event, const char* how);
    Instrument* FindInstrument(std::uint32_t deviceId);
    Channel* FindChannel(std::uint32_t handle);
    void Schedule(TimerKind kind, std::uint32_t handle, std::uint8_t event, int delayMs);
    void ApplyEffects(Channel& channel, const Effects& effects);
    // True when a `noevent` statement swallows this occurrence.
    bool EventMissing(std::uint8_t event);
    void ReleaseReplies(Channel& channel);

    void DiscoveryLoop(OrvelIoDiscoveryRegistration registration, unsigned generation);
    void TimerLoop(unsigned generation);
    void Fire(Lock& lock, const Timer& timer);
    void Deliver(Lock& lock, std::uint32_t handle, std::uint8_t event);
    void OperatorLoop(unsigned generation);
    bool PressAndAwait(Lock& lock, unsigned generation);
    // False when the library's threads are told to end during the wait.
    bool WaitFor(Lock& lock, int ms, unsigned generation);
    Channel* OperatorChannel();
    // Waits until the program has left the instrument alone for `react` ms.
    Channel* WaitQuiet(Lock& lock, unsigned generation);

    // The system's own on Windows: the reply delays and the instrument's
    // work end on time there too.
    platform::Mutex mutex_;
    platform::ConditionVariable changed_;
    bool loaded_ = false;
    bool broken_ = false;
    bool initialised_ = false;
    // Each start of the threads is a generation; a thread ends once its
    // generation is over (also one that was asked to end from inside a
    // callback and could not be waited for).
    unsigned generation_ = 0;
    unsigned discoveryGeneration_ = 0;
    Scenario scenario_;
    xritesim::Noise noise_;
    xritesim::CallTrace trace_;
    std::vector<Instrument> instruments_;
    std::map<std::uint32_t, Channel> channels_;
    std::uint32_t nextHandle_ = 0x4001;
    std::multimap<Clock::time_point, Timer> timers_;
    int holdCode_ = -1; // the request code whose next reply a test holds
    bool holding_ = false;

    std::thread discoveryThread_;
    std::thread timerThread_;
    std::thread operatorThread_;
    std::thread::id timerThreadId_;

    // The operator and what it saw.
    LinePosition position_;
    bool operatorDone_ = true;
    bool notified_ = false;
    bool accepted_ = false;
    long long lines_ = 0;
    long long refused_ = 0;
    long long triggers_ = 0;
    long long eventsDelivered_ = 0;
    long long eventsAhead_ = 0;
    long long strayExits_ = 0; // IOExit calls without a start to end
};

} // namespace orveliosim
