// The clock seam: the real steady clock unless a test installed another.
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {
namespace {

class SteadyClock final : public Clock {
public:
    std::uint64_t NowMs() override
    {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(std::uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // NowMs counts the steady clock's milliseconds, so the deadline is a
    // time of that clock: one wake-up, at the notification or the deadline.
    void WaitUntil(ConditionVariable& signal, std::unique_lock<Mutex>& lock,
                   std::uint64_t deadlineMs) override
    {
        using namespace std::chrono;
        signal.wait_until(lock, steady_clock::time_point(duration_cast<steady_clock::duration>(
                                    milliseconds(deadlineMs))));
    }
};

SteadyClock& SteadyTime()
{
    static SteadyClock clock;
    return clock;
}

// The steady clock run a whole number of times faster: a pause of N ms takes
// N / speed ms, and the time read advances speed ms per millisecond. Host
// tests of the native build start a program with CORVID_TEST_CLOCK_SPEED set
// to run its long fixed waits (the two-minute arrival watch, the minute's
// bound on a reply) in seconds, through the same seam as every other wait.
// The Windows programs have no such setting: they always keep real time.
class FastClock final : public Clock {
public:
    explicit FastClock(std::uint32_t speed) : speed_(speed), origin_(SteadyTime().NowMs()) {}
    std::uint64_t NowMs() override { return origin_ + (SteadyTime().NowMs() - origin_) * speed_; }
    void SleepMs(std::uint32_t ms) override { SteadyTime().SleepMs((ms + speed_ - 1) / speed_); }

private:
    std::uint32_t speed_;
    std::uint64_t origin_;
};

// The speed named by the environment, 1 when none or not a number from 2 to
// 1000.
std::uint32_t TestClockSpeed()
{
#ifdef _WIN32
    return 1;
#else
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once; no thread sets the environment.
    const char* text = std::getenv("CORVID_TEST_CLOCK_SPEED");
    if (text == nullptr)
        return 1;
    char* end = nullptr;
    const unsigned long speed = std::strtoul(text, &end, 10);
    return (end != text && *end == '\0' && speed >= 2 && speed <= 1000)
               ? static_cast<std::uint32_t>(speed)
               : 1;
#endif
}

Clock& RealClock()
{
    static const std::uint32_t speed = TestClockSpeed();
    if (speed == 1)
        return SteadyTime();
    static FastClock fast(speed);
    return fast;
}

// Null selects the real clock. The pointer is not owned, so an installed clock must stay alive
// while callers can still reach it.
std::atomic<Clock*> installedClock{nullptr};

} // namespace

void Clock::WaitUntil(ConditionVariable& signal, std::unique_lock<Mutex>& lock, std::uint64_t)
{
    signal.wait_for(lock, std::chrono::milliseconds(kWaitStepMs));
}

Clock& CurrentClock()
{
    // Acquire pairs with the release in SetClock: a thread that sees the new pointer also sees the
    // object behind it fully built.
    Clock* clock = installedClock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : RealClock();
}

void SetClock(Clock* clock)
{
    installedClock.store(clock, std::memory_order_release);
}

} // namespace platform
