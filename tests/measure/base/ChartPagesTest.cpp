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

using Entries = std::vector<tesk1::PatchEntry>;

// Page numbers count from 1 here, while ChartPage::pageIndex counts from 0.
tesk1::PatchEntry Entry(int page, int line, int position, int code = 0)
{
    return tesk1::PatchEntry{page, line, position, 0, code, 0};
}

// Every patch of pages of the given patch counts, `lines` lines each.
Entries Chart(int lines, const std::vector<int>& patchesPerPage)
{
    Entries entries;
    // Positions run on across pages: counts {3, 4} give page 1 the positions 0 to 2 and page 2 the
    // positions 3 to 6.
    int first = 0;
    for (std::size_t page = 0; page < patchesPerPage.size(); ++page) {
        for (int position = first; position < first + patchesPerPage[page]; ++position)
            for (int line = 0; line < lines; ++line)
                entries.push_back(
                    Entry(static_cast<int>(page) + 1, line, position, position * 10 + line));
        first += patchesPerPage[page];
    }
    return entries;
}

// Only out_of_range is caught; another exception type fails the calling test. The text for no
// error matches none of the expected messages, so a layout that is wrongly accepted shows up in
// the comparison.
std::string ErrorOf(const Entries& entries)
{
    try {
        ChartPagesOf(entries);
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "(nothing raised)";
}

TEST(ChartPages, TheLibrarysEntriesBecomePages)
{
    TempFolder work;
    CTesk1 chart(Params(8, 3, 142, work.Wide()));
    const std::vector<ChartPage> pages = ChartPagesOf(chart.GetChartInformation());
    ASSERT_EQ(pages.size(), 2u);
    // The sheet gives the expected colours separately from the entries that the library reports.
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
        // 1 + the line index in 32 bits would wrap.
        {"chart=lastline", 3, "Coordinate error: 10,0"},
        // More colour codes than the chart's entries can fill.
        {"chart=vast", 1, "Coordinate error: 46000,0"},
        {"TSKG_GetChartInformation=1", 1, nullptr},
        {"TSKG_GetContainerSize=1", 1, nullptr},
    };
    for (const Case& c : cases) {
        // The faults are set before the chart is built and last for one round, so no case runs
        // with another's.
        ScopedFaults faults(c.faults);
        CTesk1 chart(Params(8, c.chartNumber, 142, work.Wide()));
        // A library call that fails leaves no entries, which gives an empty page list. Only
        // entries that contradict each other raise an error.
        if (c.message == nullptr) {
            EXPECT_TRUE(ChartPagesOf(chart.GetChartInformation()).empty()) << c.faults;
            continue;
        }
        try {
            ChartPagesOf(chart.GetChartInformation());
            ADD_FAILURE() << c.faults << ": nothing raised";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // The error must also carry a trace, which a plain std::out_of_range would not have.
            EXPECT_NE(traced::TraceOf(e), nullptr);
        }
    }
}

TEST(ChartPages, PagesRunOnAcrossPositions)
{
    const std::vector<ChartPage> pages = ChartPagesOf(Chart(2, {3, 4}));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].pageIndex, 1);
    EXPECT_EQ(pages[1].lineCount, 2);
    EXPECT_EQ(pages[1].patchesPerLine, 4);
    EXPECT_EQ(pages[1].firstPatch, 3);
    // Line 1 of position 5: index (5 - 3) * 2 + 1, code 51.
    ASSERT_EQ(pages[1].colourCodes.size(), 8u);
    EXPECT_EQ(pages[1].colourCodes[5], 51);
}

TEST(ChartPages, RefusesLayoutsNoChartHas)
{
    constexpr int kIntMax = 2147483647;
    struct Case {
        const char* what;
        Entries entries;
        // The two numbers in a coordinate message fit the page's patches per line and its first
        // patch. For position 100 on a page that starts at 1 they are 100 - 1 + 1 = 100 and 1. A
        // position at the int limit gives 2147483648, so the count needs more than 32 bits.
        const char* message;
    } cases[] = {
        {"a line index at the end of the int range", Chart(2, {3}), "Coordinate error: 3,0"},
        {"one entry far out: 46,000 x 46,000 codes for six entries", Chart(2, {3}),
         "Coordinate error: 46000,0"},
        {"a position at the end of the int range",
         {Entry(1, 0, kIntMax)},
         "Coordinate error: 2147483648,0"},
        {"more codes than entries on a later page",
         {Entry(1, 0, 0), Entry(2, 0, 100)},
         "Coordinate error: 100,1"},
        {"a line left short",
         {Entry(1, 0, 0), Entry(1, 0, 1), Entry(1, 1, 0)},
         "Coordinate error: 2,0"},
        {"a negative line index", {Entry(1, -1, 0), Entry(1, 0, 0)}, "Coordinate error: 1,0"},
        {"a page without patches", Chart(1, {5}), "Coordinate error: 0,5"},
        {"a page number below 1", {Entry(1, 0, 0), Entry(-3, 0, 0)}, "Page number is incorrect.-3"},
    };
    // These edits go by index, so they depend on the order of the table above.
    cases[0].entries[0].line = kIntMax;
    // 46,000 x 46,000 is 2,116,000,000, which still fits an int. An overflow test alone would let
    // it pass; the number of entries has to be the limit.
    cases[1].entries[0].line = 45999;
    cases[1].entries[0].position = 45999;
    // Position 4 already belongs to the first page, so the second page starts at 5 and gets 4 - 5
    // + 1 = 0 patches.
    cases[6].entries.push_back(Entry(2, 0, 4));
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.entries), c.message) << c.what;
}

} // namespace
