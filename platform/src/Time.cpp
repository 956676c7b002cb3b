// The clock seam: the real steady clock unless a test installed another.
#include "platform/Time.h"

#include <atomic>
#include <chrono>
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

SteadyClock& RealClock()
{
    static SteadyClock clock;
    return clock;
}

std::atomic<Clock*> installedClock{nullptr};

} // namespace

void Clock::WaitUntil(ConditionVariable& signal, std::unique_lock<Mutex>& lock, std::uint64_t)
{
    signal.wait_for(lock, std::chrono::milliseconds(kWaitStepMs));
}

Clock& CurrentClock()
{
    Clock* clock = installedClock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : RealClock();
}

void SetClock(Clock* clock)
{
    installedClock.store(clock, std::memory_order_release);
}

} // namespace platform
