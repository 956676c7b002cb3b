/*
 * Pins the reader status translation value by value: several statuses share one code, and values
 * outside the table, such as -1 and 1000, become 99.
 */
#include <gtest/gtest.h>

#include "backends/i1isis/I1iSisStatus.h"

TEST(I1iSisStatus, TranslatesEveryStatusOfTheTable)
{
    const int expected[][2] = {
        {0, 0},   {1, 107},  {2, 107}, {3, 107}, {4, 108},  {5, 109},   {6, 106},
        {7, 106}, {8, 108},  {9, 99},  {10, 2},  {11, 107}, {12, 108},  {13, 2},
        {14, 2},  {15, 109}, {16, 99}, {17, 99}, {-1, 99},  {1000, 99},
    };
    for (const auto& [status, code] : expected)
        EXPECT_EQ(TranslateI1iSisStatus(status), code) << "status " << status;
}
