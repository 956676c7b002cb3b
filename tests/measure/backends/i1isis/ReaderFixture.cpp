#include "ReaderFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace readerstandin {

void Load(const std::string& scenario)
{
    // A failed assertion leaves only this function; the calling test runs on.
    ASSERT_EQ(ISISSIM_Load(scenario.c_str()), 0) << scenario;
}

std::string State(const std::string& key)
{
    char buffer[4096] = {};
    EXPECT_EQ(ISISSIM_GetState(key.c_str(), buffer, sizeof buffer), 0) << key;
    return buffer;
}

int StateInt(const std::string& key)
{
    return std::stoi(State(key));
}

} // namespace readerstandin

void InstantClock::SleepMs(std::uint32_t ms)
{
    now_ += ms;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}
