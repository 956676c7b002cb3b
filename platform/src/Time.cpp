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
};

SteadyClock& RealClock()
{
    // Built on first use, so a call made during another file's static initialisation still finds
    // it ready.
    static SteadyClock clock;
    return clock;
}

// Null selects the real clock. The pointer is not owned, so an installed clock must stay alive
// while callers can still reach it.
std::atomic<Clock*> installedClock{nullptr};

} // namespace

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
