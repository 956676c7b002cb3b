// A clock that tests move by hand, for every wait that goes through the
// platform's clock seam. Header-only, so the fuzz targets can use it too.
#pragma once

#include "platform/Time.h"

#include <atomic>
#include <cstdint>

namespace corvid::test {

class ManualClock final : public platform::Clock {
public:
    explicit ManualClock(std::uint64_t start = 1000) : now(start) {}
    std::uint64_t NowMs() override { return now.load(); }
    // A sleep passes at once and moves the clock on.
    void SleepMs(std::uint32_t ms) override
    {
        now += ms;
        slept += ms;
    }
    void Advance(std::uint64_t ms) { now += ms; }

    std::atomic<std::uint64_t> now;
    std::atomic<std::uint64_t> slept{0};
};

// Installs a manual clock for its lifetime.
class ManualClockScope {
public:
    explicit ManualClockScope(std::uint64_t start = 1000) : clock(start)
    {
        platform::SetClock(&clock);
    }
    ~ManualClockScope() { platform::SetClock(nullptr); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    ManualClock clock;
};

} // namespace corvid::test
