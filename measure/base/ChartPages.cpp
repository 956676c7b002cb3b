#include "base/ChartPages.h"

#include "corvid/Text.h"
#include "traced/Exceptions.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace {

[[noreturn]] void RaiseCoordinateError(long long count, long long first)
{
    throw traced::out_of_range(corvid::FormatString("Coordinate error: %lld,%lld", count, first));
}

void CheckPageNumbers(const std::vector<tesk1::PatchEntry>& entries)
{
    // Checked before any page is made: with no page number above 0 there
    // would be no page for the entries to land on.
    for (const tesk1::PatchEntry& entry : entries)
        if (entry.page < 1)
            throw traced::out_of_range("Page number is incorrect." + std::to_string(entry.page));
}

void FillColourCodes(const std::vector<tesk1::PatchEntry>& entries, std::vector<ChartPage>& pages)
{
    for (const tesk1::PatchEntry& entry : entries) {
        ChartPage& page = pages[static_cast<std::size_t>(entry.page - 1)];
        const long long column = static_cast<long long>(entry.position) - page.firstPatch;
        // An entry outside its page's range would land outside the page's
        // codes; it is as wrong as a page without patches.
        if (column < 0 || column >= page.patchesPerLine || entry.line < 0)
            RaiseCoordinateError(page.patchesPerLine, page.firstPatch);
        page.colourCodes[static_cast<std::size_t>(column) * page.lineCount +
                         static_cast<std::size_t>(entry.line)] = entry.colourCode & 0xFF;
    }
}

} // namespace

std::vector<ChartPage> ChartPagesOf(const std::vector<tesk1::PatchEntry>& entries)
{
    CheckPageNumbers(entries);
    // In 64 bits: a line index or position at the end of the int range must
    // not wrap the width or a page's size.
    long long maxLine = -1;
    std::map<int, int> highestPositionOfPage;
    for (const tesk1::PatchEntry& entry : entries) {
        maxLine = std::max<long long>(maxLine, entry.line);
        auto [it, inserted] = highestPositionOfPage.try_emplace(entry.page, entry.position);
        if (!inserted)
            it->second = std::max(it->second, entry.position);
    }
    const long long width = 1 + maxLine;
    const int maxPage = highestPositionOfPage.empty() ? 0 : highestPositionOfPage.rbegin()->first;
    // A chart may leave cells without an entry, but an absurd layout must not
    // cost gigabytes before an entry is placed: the codes stay within the
    // cap, or within one per entry for a chart larger than that.
    const long long allowed =
        std::max(kMaxChartColourCodes, static_cast<long long>(entries.size()));
    long long codes = 0;
    std::vector<ChartPage> pages;
    long long previous = -1;
    for (int p = 0; p < maxPage; ++p) {
        const auto found = highestPositionOfPage.find(p + 1);
        const long long highest = found != highestPositionOfPage.end() ? found->second : 0;
        const long long count = highest - previous;
        const long long first = previous + 1;
        if (count < 1 || first < 0 || count > std::numeric_limits<int>::max())
            RaiseCoordinateError(count, first);
        codes += width * count;
        if (codes > allowed)
            RaiseCoordinateError(count, first);
        ChartPage page;
        page.pageIndex = p;
        page.lineCount = static_cast<int>(width);
        page.patchesPerLine = static_cast<int>(count);
        page.firstPatch = static_cast<int>(first);
        page.colourCodes.assign(static_cast<std::size_t>(width * count), 0);
        pages.push_back(std::move(page));
        previous = highest;
    }
    FillColourCodes(entries, pages);
    return pages;
}
