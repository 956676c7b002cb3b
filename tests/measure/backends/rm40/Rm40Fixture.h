// What the RM-40 tests share: the simulated instrument's controls and trace
// file, and a clock that runs fast, so the back-end's bounded waits (the
// search, the calibration and measurement limits) pass in a fraction of
// their time while the simulated instrument keeps its own real time.
#pragma once

#include "SimulatedInstrument.h"
#include "TempFolder.h"
#include "platform/Time.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace rm40test {

// Clock time runs kFactor times faster than real time; a sleep passes in a
// kFactor-th of its time. Installed while it lives. The simulated instrument
// keeps real time: the back-end's 1 s bound on the search leaves it 1000 /
// kFactor ms of real time to report the instrument. At 20 a loaded machine
// (Wine starting the library's discovery thread beside a full test run) once
// answered 107 to OpenDevice, most likely for want of time.
class FastClock final : public platform::Clock {
public:
    static constexpr std::uint64_t kFactor = 10;

    FastClock();
    ~FastClock() override;
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

    std::uint64_t NowMs() override;
    void SleepMs(std::uint32_t ms) override;

private:
    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

// The simulated RM-40 loaded afresh with a scenario that traces into a
// folder of the test's own.
class Instrument {
public:
    // Fails the test when the scenario has a fault.
    void Load(const std::string& scenario);
    long long State(const char* key) { return controls_.State(key); }
    bool WaitOperator(unsigned timeoutMs) { return controls_.WaitOperator(timeoutMs); }
    // The stand-in's latches: a reply held back, an event byte sent now.
    bool Hold(const char* request) { return controls_.Hold(request); }
    bool WaitHeld(unsigned timeoutMs) { return controls_.WaitHeld(timeoutMs); }
    void Release() { controls_.Release(); }
    bool SendEvent(std::uint8_t event) { return controls_.SendEvent(event); }
    // Every request frame the instrument received so far.
    std::vector<std::vector<std::uint8_t>> Requests() const;
    // The next-line modes among them.
    std::vector<std::vector<std::uint8_t>> LineModes() const;

private:
    corvid::test::TempFolder folder_;
    orvelsimtest::SimControls controls_;
};

// Polls the condition for up to timeoutMs of real time.
template <typename Condition> bool Eventually(Condition condition, int timeoutMs = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace rm40test
