#include "platform/ConditionVariable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Lock = std::unique_lock<platform::Mutex>;

TEST(ConditionVariableTest, TimedWaitsEndAtTheirDeadlineNotBefore)
{
    platform::Mutex mutex;
    platform::ConditionVariable variable;
    Lock lock(mutex);
    // Zero covers a deadline already reached; 300 microseconds would end early if the wait were
    // cut down to whole milliseconds.
    for (const auto wait : {std::chrono::microseconds(0), std::chrono::microseconds(300),
                            std::chrono::microseconds(2000)}) {
        const auto deadline = Clock::now() + wait;
        // A return without timeout may be a spurious wake-up, so the wait is repeated until the
        // deadline is reported.
        while (variable.wait_until(lock, deadline) == std::cv_status::no_timeout) {
        }
        EXPECT_GE(Clock::now(), deadline);
        const auto start = Clock::now();
        EXPECT_FALSE(variable.wait_for(lock, wait, [] { return false; }));
        EXPECT_GE(Clock::now() - start, wait);
    }
    EXPECT_TRUE(lock.owns_lock());
}

TEST(ConditionVariableTest, NotifyWakesEveryWaiterWhoseConditionHolds)
{
    platform::Mutex mutex;
    platform::ConditionVariable variable;
    bool go = false;
    int woken = 0;
    std::vector<std::thread> waiters;
    waiters.reserve(4);
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            Lock lock(mutex);
            // Bounded, so a lost wake-up fails the test instead of hanging it.
            if (variable.wait_for(lock, std::chrono::seconds(30), [&] { return go; }))
                ++woken;
        });
    {
        Lock lock(mutex);
        go = true;
    }
    variable.notify_all();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 4);
}

TEST(ConditionVariableTest, HandsValuesBackAndForthUnderTheLock)
{
    platform::Mutex mutex;
    platform::ConditionVariable variable;
    int turn = 0; // even: the main thread's, odd: the helper's
    constexpr int kRounds = 200;
    std::thread helper([&] {
        Lock lock(mutex);
        for (int i = 0; i < kRounds; ++i) {
            variable.wait(lock, [&] { return turn % 2 == 1; });
            ++turn;
            variable.notify_one();
        }
    });
    {
        Lock lock(mutex);
        for (int i = 0; i < kRounds; ++i) {
            // Main makes the turn odd and the helper makes it even again, so each round adds 2 and
            // 200 rounds end at 400.
            ++turn;
            variable.notify_one();
            ASSERT_TRUE(
                variable.wait_for(lock, std::chrono::seconds(30), [&] { return turn % 2 == 0; }));
        }
    }
    helper.join();
    EXPECT_EQ(turn, 2 * kRounds);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

} // namespace
