/*
 * Checks the translation of instrument status numbers into the program's answer codes against a
 * table of pairs.
 */
#include <gtest/gtest.h>

#include "backends/i1pro3/I1Pro3Status.h"

TEST(I1Pro3Status, TranslatesEveryListedStatusAndNothingElse)
{
    // The values -1 and 1000 stand for numbers outside the list, which must come out as 99.
    const std::pair<int, int> cases[] = {
        {0, 0},    {1, 99},   {2, 1},    {3, 99},   {8, 99},   {9, 2},    {10, 2},    {11, 107},
        {12, 107}, {13, 101}, {14, 2},   {15, 2},   {16, 99},  {17, 102}, {18, 102},  {19, 99},
        {20, 6},   {21, 99},  {23, 99},  {24, 101}, {25, 101}, {26, 99},  {50, 99},   {51, 6},
        {52, 107}, {53, 107}, {54, 101}, {55, 99},  {59, 99},  {60, 102}, {64, 102},  {68, 102},
        {69, 99},  {70, 99},  {71, 102}, {72, 102}, {73, 99},  {-1, 99},  {1000, 99},
    };
    for (auto [status, code] : cases)
        EXPECT_EQ(TranslateI1Pro3Status(status), code) << "status " << status;
}
