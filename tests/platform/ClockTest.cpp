/*
 * Checks that an installed clock takes over both waiting and reading the time, that removing it
 * brings real time back, and that local time fields stay in range.
 */
#include "ManualClock.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <atomic>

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
