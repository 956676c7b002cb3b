/*
 * Checks the two lookups that turn instrument statuses and status flags into answer codes, using
 * value pairs and, for the flags, a count of the listed rows.
 */
#include "backends/rm40/RM40Status.h"

#include <gtest/gtest.h>

TEST(RM40Status, SdkStatusesTranslate)
{
    // Of these statuses only 0, 1 and 3 have a code of their own; the others, -1 included, give
    // 99.
    const std::pair<int, int> cases[] = {
        {0, 0},     {1, 1},       {3, 2},       {2, 99},      {4, 99},  {8, 99}, {1000, 99},
        {1005, 99}, {100000, 99}, {100100, 99}, {165535, 99}, {-1, 99}, {7, 99}, {100012, 99},
    };
    for (const auto& [status, code] : cases)
        EXPECT_EQ(TranslateRM40Status(status), code) << status;
}

TEST(RM40Status, FlagTableHasItsFiftyRows)
{
    // An unlisted flag gives an empty optional, unlike flag 57, which is listed with 99.
    int listed = 0;
    for (int flag = 0; flag < 64; ++flag)
        listed += StatusFlagCode(flag).has_value() ? 1 : 0;
    EXPECT_EQ(listed, 50);

    const std::pair<int, int> cases[] = {
        {0, 0},    {2, 109},  {21, 109}, {23, 109}, {28, 109}, {30, 109}, {32, 109},
        {33, 109}, {35, 109}, {44, 109}, {34, 101}, {47, 101}, {48, 101}, {49, 101},
        {50, 102}, {52, 102}, {54, 4},   {55, 4},   {57, 99},
    };
    for (const auto& [flag, code] : cases)
        EXPECT_EQ(StatusFlagCode(flag), code) << flag;
    for (int flag : {1, 22, 29, 31, 45, 46, 53, 56, 58, 63})
        EXPECT_FALSE(StatusFlagCode(flag).has_value()) << flag;
}
