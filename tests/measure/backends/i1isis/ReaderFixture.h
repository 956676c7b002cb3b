// Drives the i1iSis reader stand-in from a test, and a clock that lets the
// worker's sheet polls pass at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ISisSimControl.h"
#include "platform/Time.h"

namespace readerstandin {

// Loads the scenario; fails the test when the text has a fault.
void Load(const std::string& scenario);
std::string State(const std::string& key);
int StateInt(const std::string& key);

} // namespace readerstandin

// Installed while it lives: every wait passes at once (after a moment's
// real pause, so a polling thread does not starve the others).
class InstantClock final : public platform::Clock {
public:
    InstantClock() { platform::SetClock(this); }
    ~InstantClock() override { platform::SetClock(nullptr); }
    InstantClock(const InstantClock&) = delete;
    InstantClock& operator=(const InstantClock&) = delete;

    std::uint64_t NowMs() override { return now_.load(); }
    void SleepMs(std::uint32_t ms) override;
    // Milliseconds slept so far, by every thread together.
    std::uint64_t Slept() const { return now_.load(); }

private:
    std::atomic<std::uint64_t> now_{0};
};
