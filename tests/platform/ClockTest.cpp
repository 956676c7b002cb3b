#include "ManualClock.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using corvid::test::ManualClock;

TEST(Clock, InstalledClockReplacesWaitsUntilRemoved)
{
    ManualClock manual;
    platform::SetClock(&manual);
    platform::SleepMs(120000); // a two-minute wait, at once
    EXPECT_EQ(platform::NowMs(), 121000u);
    // The manual clock is a local object, so it is uninstalled before it goes out of scope.
    platform::SetClock(nullptr);

    const auto before = platform::NowMs();
    platform::SleepMs(5);
    EXPECT_GE(platform::NowMs(), before + 5);
}

using Lock = std::unique_lock<platform::Mutex>;

TEST(Clock, RealClockWaitsUntilItsDeadlineInOneWakeUp)
{
    platform::Mutex mutex;
    platform::ConditionVariable signal;
    Lock lock(mutex);
    const std::uint64_t deadline = platform::NowMs() + 60;
    int wakeUps = 0;
    while (platform::NowMs() < deadline) {
        platform::WaitUntil(signal, lock, deadline);
        ++wakeUps;
    }
    // A wait that stepped would have woken a dozen times.
    EXPECT_LE(wakeUps, 2);
    EXPECT_TRUE(lock.owns_lock());
}

TEST(Clock, RealClockWaitEndsWhenNotified)
{
    platform::Mutex mutex;
    platform::ConditionVariable signal;
    bool done = false;
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            std::lock_guard<platform::Mutex> hold(mutex);
            done = true;
        }
        signal.notify_all();
    });
    const std::uint64_t start = platform::NowMs();
    {
        Lock lock(mutex);
        while (!done && platform::NowMs() < start + 60000)
            platform::WaitUntil(signal, lock, start + 60000);
    }
    notifier.join();
    EXPECT_TRUE(done);
    EXPECT_LT(platform::NowMs() - start, 30000u);
}

TEST(Clock, TestClockWaitEndsWhenAnotherThreadMovesItPastTheDeadline)
{
    ManualClock manual;
    platform::SetClock(&manual);
    platform::Mutex mutex;
    platform::ConditionVariable signal;
    const std::uint64_t deadline = platform::NowMs() + 120000;
    std::thread mover([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        manual.Advance(120000); // no notification: the wait sees it by stepping
    });
    {
        Lock lock(mutex);
        while (platform::NowMs() < deadline)
            platform::WaitUntil(signal, lock, deadline);
    }
    mover.join();
    platform::SetClock(nullptr);
    EXPECT_EQ(manual.NowMs(), deadline);
}

TEST(LocalTime, FieldsAreInRange)
{
    const auto now = platform::NowLocal();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    // 60 allows for a leap second.
    EXPECT_LE(now.second, 60);
    EXPECT_GT(platform::SecondsSinceEpoch(), 1577836800); // after 2020-01-01
}

} // namespace
