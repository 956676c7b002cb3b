// The chart's pages from the entries the chart library stand-in reports.
#include "TestSupport.h"

#include "base/ChartPages.h"
#include "chartlib/Tesk1.h"
#include "traced/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace testsupport;

namespace {

TEST(ChartPages, TheLibrarysEntriesBecomePages)
{
    TempFolder work;
    CTesk1 chart(Params(8, 3, 142, work.Wide()));
    const std::vector<ChartPage> pages = ChartPagesOf(chart.GetChartInformation());
    ASSERT_EQ(pages.size(), 2u);
    const chartsheet::ChartSheet sheet = Sheet(3);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(pages[p].pageIndex, p);
        EXPECT_EQ(pages[p].lineCount, 5);
        EXPECT_EQ(pages[p].patchesPerLine, 10);
        EXPECT_EQ(pages[p].firstPatch, 10 * p);
        ASSERT_EQ(pages[p].colourCodes.size(), 50u);
        for (int line = 0; line < 5; ++line)
            for (int n = pages[p].firstPatch; n < pages[p].firstPatch + 10; ++n)
                EXPECT_EQ(pages[p].colourCodes[(n - pages[p].firstPatch) * 5 + line],
                          sheet.Find(p, line, n)->colourCode);
    }
}

TEST(ChartPages, InconsistentOrMissingChartInformation)
{
    TempFolder work;
    struct Case {
        const char* faults;
        int chartNumber;
        const char* message; // nullptr: no pages, no error
    } cases[] = {
        {"chart=page0", 1, "Page number is incorrect.0"},
        {"chart=coordinate", 1, "Coordinate error: 0,0"},
        {"chart=coordinate", 3, "Coordinate error: 0,10"},
        // No entry names a page: there is no page to put the patches on.
        {"chart=unfilled", 1, "Page number is incorrect.0"},
        // Codes beyond the int range would wrap their indexes.
        {"chart=oversized", 1, "Coordinate error: 65536,0"},
        {"TSKG_GetChartInformation=1", 1, nullptr},
        {"TSKG_GetContainerSize=1", 1, nullptr},
    };
    for (const Case& c : cases) {
        ScopedFaults faults(c.faults);
        CTesk1 chart(Params(8, c.chartNumber, 142, work.Wide()));
        if (c.message == nullptr) {
            EXPECT_TRUE(ChartPagesOf(chart.GetChartInformation()).empty()) << c.faults;
            continue;
        }
        try {
            ChartPagesOf(chart.GetChartInformation());
            ADD_FAILURE() << c.faults << ": nothing raised";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_NE(traced::TraceOf(e), nullptr);
        }
    }
}

} // namespace
