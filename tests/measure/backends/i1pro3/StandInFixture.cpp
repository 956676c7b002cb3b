#include "StandInFixture.h"

#include <gtest/gtest.h>

namespace standin {

void Load(const std::string& scenario)
{
    ASSERT_EQ(I1PRO3SIM_Load(scenario.c_str()), 0) << scenario;
}

void WaitIdle()
{
    ASSERT_EQ(I1PRO3SIM_WaitIdle(20000), 0) << "the stand-in stays busy";
}

std::string State(const std::string& key)
{
    char buffer[4096] = {};
    EXPECT_EQ(I1PRO3SIM_GetState(key.c_str(), buffer, sizeof buffer), 0) << key;
    return buffer;
}

int StateInt(const std::string& key)
{
    // std::stoi throws on text without a leading number, so ask for numeric keys only.
    return std::stoi(State(key));
}

} // namespace standin
