/*
 * Two tables of inclusive ranges turn SDK statuses and status flags into answer codes. An unlisted
 * status becomes 99, while an unlisted flag gives no code at all.
 */
#include "backends/rm40/RM40Status.h"

namespace {

struct Range {
    int first;
    int last;
    int code;
};

} // namespace

int TranslateRM40Status(int status)
{
    static constexpr Range kTable[] = {
        {0, 0, 0},
        {1, 1, 1},
        {3, 3, 2},
        {4, 8, 99},
        {1000, 1005, 99},
        {100000, 100000, 99},
        {165535, 165535, 99},
    };
    for (const Range& range : kTable)
        if (status >= range.first && status <= range.last)
            return range.code;
    return 99;
}

// The flag is a bit position, not a mask; positions in the gaps, such as 1, 22 or 63, give an
// empty result.
std::optional<int> StatusFlagCode(int flag)
{
    // 50 flags in all; only 101 is acted upon, after a calibration.
    static constexpr Range kTable[] = {
        {0, 0, 0},     {2, 21, 109},  {23, 28, 109}, {30, 30, 109}, {32, 33, 109}, {35, 44, 109},
        {34, 34, 101}, {47, 49, 101}, {50, 52, 102}, {54, 55, 4},   {57, 57, 99},
    };
    for (const Range& range : kTable)
        if (flag >= range.first && flag <= range.last)
            return range.code;
    return std::nullopt;
}
