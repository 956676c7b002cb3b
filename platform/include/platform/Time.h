// Wall-clock time, and the one seam through which every fixed pause and poll
// of the programs goes, so tests can run those waits instantly.
#pragma once

#include "platform/ConditionVariable.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

struct LocalTime {
    int year;  // four digits
    int month; // 1..12
    int day;
    int hour;
    int minute;
    int second;
};

LocalTime NowLocal();
// Local time and its milliseconds (0..999), read from the clock once.
LocalTime NowLocal(int& milliseconds);
// Seconds since 1970-01-01 UTC.
std::int64_t SecondsSinceEpoch();

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary fixed origin, never going backwards.
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;

    // How often the stepping wait looks at a clock that is not the real one.
    static constexpr std::uint32_t kWaitStepMs = 5;
    // Waits on signal, with lock held around it, until notified or until
    // the clock shows deadlineMs; it may also end before either, so the
    // caller checks its condition and the clock again. The real clock waits
    // with the condition variable's own timed wait; any other clock steps:
    // it looks again every kWaitStepMs of real time, so that a test clock
    // moved on by another thread (or by itself) ends the wait.
    virtual void WaitUntil(ConditionVariable& signal, std::unique_lock<Mutex>& lock,
                           std::uint64_t deadlineMs);
};

// The clock in use; the real one unless a test installed another.
Clock& CurrentClock();
// Installs a replacement (nullptr restores the real clock). Not for use while
// other threads are waiting on the clock.
void SetClock(Clock* clock);

inline std::uint64_t NowMs()
{
    return CurrentClock().NowMs();
}
inline void SleepMs(std::uint32_t ms)
{
    CurrentClock().SleepMs(ms);
}
inline void WaitUntil(ConditionVariable& signal, std::unique_lock<Mutex>& lock,
                      std::uint64_t deadlineMs)
{
    CurrentClock().WaitUntil(signal, lock, deadlineMs);
}

} // namespace platform
