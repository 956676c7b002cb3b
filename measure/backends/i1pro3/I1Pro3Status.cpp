/*
 * Looks a library status up in a fixed table of inclusive, non-overlapping ranges; the range that
 * contains it gives the answer code.
 */
#include "backends/i1pro3/I1Pro3Status.h"

int TranslateI1Pro3Status(int status)
{
    struct Range {
        int first;
        int last;
        int code;
    };
    static constexpr Range kTable[] = {
        {0, 0, 0},   {1, 1, 99},    {2, 2, 1},     {9, 10, 2},    {11, 12, 107}, {13, 13, 101},
        {14, 15, 2}, {17, 18, 102}, {19, 19, 99},  {20, 20, 6},   {21, 23, 99},  {24, 25, 101},
        {51, 51, 6}, {52, 53, 107}, {54, 54, 101}, {60, 68, 102}, {71, 72, 102},
    };
    for (const Range& range : kTable)
        if (status >= range.first && status <= range.last)
            return range.code;
    // Reached by statuses in the gaps, such as 3 to 8 or 16.
    return 99;
}
