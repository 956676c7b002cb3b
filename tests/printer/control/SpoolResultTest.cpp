#include "control/SpoolResult.h"
#include "spool/Spooling.h"

#include <gtest/gtest.h>

namespace {

namespace SpoolCode = Sotal::SpoolCode;

TEST(ResultOfSpoolCode, InternalCodesToResultCodes)
{
    const struct {
        int internal;
        int result;
    } cases[] = {
        {-1, 27},
        {-2, 6},
        {-3, 10},
        {-4, 33},
        {-5, 26},
        {-8, 26},
        {-9, 26},
        {SpoolCode::kPrintFileMissing, 6},
        {SpoolCode::kCopiesRefused, 6},
        {-12, 153},
        {-100, 153},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sotal::ResultOfSpoolCode(c.internal), c.result) << c.internal;
    }
}

} // namespace
