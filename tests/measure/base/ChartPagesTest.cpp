// The chart's pages from the entries the chart library stand-in reports.
#include "TestSupport.h"

#include "base/ChartPages.h"
#include "chartlib/Tesk1.h"
#include "traced/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

using namespace testsupport;

namespace {

using Entries = std::vector<tesk1::PatchEntry>;

// Pages count from 1 in an entry, while `ChartPage::pageIndex` counts from 0; lines and positions
// count from 0 in both.
tesk1::PatchEntry Entry(int page, int line, int position, int code = 0)
{
    // The values go in by member order, so a change to the order in `tesk1::PatchEntry` has to be
    // carried over here.
    return tesk1::PatchEntry{page, line, position, 0, code, 0};
}

// Every patch of pages of the given patch counts, `lines` lines each.
Entries Chart(int lines, const std::vector<int>& patchesPerPage)
{
    Entries entries;
    // Positions run on over the whole chart instead of restarting on each page: with counts {3,
    // 4}, page 1 takes positions 0 to 2 and page 2 takes 3 to 6. The code, position * 10 + line,
    // tells every cell apart as long as there are at most ten lines.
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

// Gives the message of the `std::out_of_range` raised for the entries. Any other exception passes
// through and fails the calling test; the text for no error matches no expected message, so a
// layout wrongly accepted shows up in the comparison.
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
        // Declared before the chart, so the fault is in place when the chart is built and is
        // lifted only after the chart is gone; each case starts with its own.
        ScopedFaults faults(c.faults);
        CTesk1 chart(Params(8, c.chartNumber, 142, work.Wide()));
        if (c.message == nullptr) {
            EXPECT_TRUE(ChartPagesOf(chart.GetChartInformation()).empty()) << c.faults;
            continue;
        }
        // `ErrorOf` would not do here: it hands back only the text, and the trace is looked up
        // from the exception object itself, caught by reference.
        try {
            ChartPagesOf(chart.GetChartInformation());
            ADD_FAILURE() << c.faults << ": nothing raised";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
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

// In the coordinate errors expected here, the first number is the page's patch count and the
// second its first position. On the later page of the cap case, positions 1 to 2097152 make
// 2097152 patches; times two lines that is 4194304 codes, the cap itself, so page 1's codes tip
// the chart over it.
TEST(ChartPages, RefusesLayoutsNoChartHas)
{
    constexpr int kIntMax = 2147483647;
    struct Case {
        const char* what;
        Entries entries;
        const char* message;
    } cases[] = {
        {"a line index at the end of the int range", Chart(2, {3}), "Coordinate error: 3,0"},
        {"one entry far out: 46,000 x 46,000 codes for six entries", Chart(2, {3}),
         "Coordinate error: 46000,0"},
        {"a position at the end of the int range",
         {Entry(1, 0, kIntMax)},
         "Coordinate error: 2147483648,0"},
        {"one code beyond the cap: 2049 lines of 2048 patches for two entries",
         {Entry(1, 0, 0), Entry(1, 2048, 2047)},
         "Coordinate error: 2048,0"},
        {"beyond the cap on a later page",
         {Entry(1, 0, 0), Entry(2, 1, 1), Entry(2, 0, 2097152)},
         "Coordinate error: 2097152,1"},
        {"a negative line index", {Entry(1, -1, 0), Entry(1, 0, 0)}, "Coordinate error: 1,0"},
        {"a page without patches", Chart(1, {5}), "Coordinate error: 0,5"},
        {"a page number below 1", {Entry(1, 0, 0), Entry(-3, 0, 0)}, "Page number is incorrect.-3"},
    };
    // These edits pick cases by index, so a case added or moved above them must shift the numbers
    // too.
    cases[0].entries[0].line = kIntMax;
    // 46,000 * 46,000 is 2,116,000,000, which still fits an int: an overflow check alone would let
    // this chart through, and only the cap refuses it.
    cases[1].entries[0].line = 45999;
    cases[1].entries[0].position = 45999;
    // Position 4 already belongs to page 1, which holds 0 to 4. Page 2 would start at 5 and is
    // left with no patch, hence "0,5".
    cases[6].entries.push_back(Entry(2, 0, 4));
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.entries), c.message) << c.what;
}

// Entries of a chart and the codes each of its pages must come out with.
struct Layout {
    const char* what;
    Entries entries;
    std::vector<std::vector<int>> codesOfPages; // each page's codes in index order
};

TEST(ChartPages, CellsWithoutAnEntryAreZeros)
{
    // Page 2 keeps three cells per patch after the removal, because the line count comes from the
    // widest page: its codes 20, 21, 22, 30, 31, 32 become 20, 21, 0, 30, 31, 0.
    Entries shortLastPage = Chart(3, {2, 2});
    // The last page has two lines of the three: its third line's cells stay 0.
    shortLastPage.erase(
        std::remove_if(shortLastPage.begin(), shortLastPage.end(),
                       [](const tesk1::PatchEntry& e) { return e.page == 2 && e.line == 2; }),
        shortLastPage.end());
    // In the first layout patch 0 gives 5 and 7, patch 1 gives 6 and an empty cell. In the last,
    // page 2 starts at position 1, right after page 1, and runs to 4, so three empty patches come
    // before the 9.
    const Layout layouts[] = {
        {"a line left short",
         {Entry(1, 0, 0, 5), Entry(1, 0, 1, 6), Entry(1, 1, 0, 7)},
         {{5, 7, 6, 0}}},
        {"a last page of fewer lines than the widest",
         shortLastPage,
         {{0, 1, 2, 10, 11, 12}, {20, 21, 0, 30, 31, 0}}},
        {"positions without any patch on a later page",
         {Entry(1, 0, 0, 1), Entry(2, 0, 4, 9)},
         {{1}, {0, 0, 0, 9}}},
    };
    for (const Layout& layout : layouts) {
        const std::vector<ChartPage> pages = ChartPagesOf(layout.entries);
        ASSERT_EQ(pages.size(), layout.codesOfPages.size()) << layout.what;
        for (std::size_t p = 0; p < pages.size(); ++p)
            EXPECT_EQ(pages[p].colourCodes, layout.codesOfPages[p])
                << layout.what << ", page " << p;
    }
}

TEST(ChartPages, AsManyCodesAsTheCapAllows)
{
    // 2048 lines of 2048 patches for two entries: exactly the cap.
    const std::vector<ChartPage> pages = ChartPagesOf({Entry(1, 0, 0, 3), Entry(1, 2047, 2047, 4)});
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].colourCodes.size(), static_cast<std::size_t>(kMaxChartColourCodes));
    EXPECT_EQ(pages[0].colourCodes.front(), 3);
    // The second entry lands in the very last cell: 2047 * 2048 + 2047 = 4194303.
    EXPECT_EQ(pages[0].colourCodes.back(), 4);
}

TEST(ChartPages, TheStandInsChartWithAShortLastPage)
{
    TempFolder work;
    ScopedFaults faults("chart=shortpage");
    CTesk1 chart(Params(8, 3, 142, work.Wide()));
    const std::vector<ChartPage> pages = ChartPagesOf(chart.GetChartInformation());
    ASSERT_EQ(pages.size(), 2u);
    const chartsheet::ChartSheet sheet = Sheet(3);
    // Only the second page is compared, patches 10 to 19. Its fifth line has no entries under this
    // fault, so 0 is expected there without a look-up in the sheet.
    for (int line = 0; line < 5; ++line)
        for (int n = 10; n < 20; ++n)
            EXPECT_EQ(pages[1].colourCodes[(n - 10) * 5 + line],
                      line == 4 ? 0 : sheet.Find(1, line, n)->colourCode)
                << line << "," << n;
}

} // namespace
