/*
 * Maps a status to an answer code by searching a table of inclusive ranges. The ranges do not
 * overlap, so their order is free; 7 gives 106, while -1 or 17 gives 99.
 */
#include "backends/i1isis/I1iSisStatus.h"

int TranslateI1iSisStatus(int status)
{
    struct Range {
        int first;
        int last;
        int code;
    };
    static constexpr Range kTable[] = {
        {0, 0, 0},   {1, 3, 107},   {4, 4, 108},  {5, 5, 109},   {6, 7, 106},
        {8, 8, 108}, {9, 9, 99},    {10, 10, 2},  {11, 11, 107}, {12, 12, 108},
        {13, 14, 2}, {15, 15, 109}, {16, 16, 99},
    };
    for (const Range& range : kTable)
        if (status >= range.first && status <= range.last)
            return range.code;
    return 99;
}
