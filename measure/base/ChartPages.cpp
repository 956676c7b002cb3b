#include "base/ChartPages.h"

#include "corvid/Text.h"
#include "traced/Exceptions.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace {

void RaiseCoordinateError(long long count, long long first)
{
    throw traced::out_of_range(corvid::FormatString("Coordinate error: %lld,%lld", count, first));
}

} // namespace

std::vector<ChartPage> ChartPagesOf(const std::vector<tesk1::PatchEntry>& entries)
{
    int maxPage = 0;
    int maxLine = -1;
    for (const tesk1::PatchEntry& entry : entries) {
        maxPage = std::max(maxPage, entry.page);
        maxLine = std::max(maxLine, entry.line);
    }
    const int width = 1 + maxLine;
    // Checked before any page is made: with no page number above 0 there
    // would be no page for the entries to land on.
    for (const tesk1::PatchEntry& entry : entries)
        if (entry.page < 1)
            throw traced::out_of_range("Page number is incorrect." + std::to_string(entry.page));
    // Pages are added one by one, so an absurd page number meets the
    // coordinate check before it costs memory.
    std::vector<ChartPage> pages;
    int previous = -1;
    for (int p = 0; p < maxPage; ++p) {
        std::optional<int> highest;
        for (const tesk1::PatchEntry& entry : entries)
            if (entry.page == p + 1)
                highest = std::max(highest.value_or(entry.position), entry.position);
        // In 64 bits: positions near the ends of the int range do not overflow.
        const long long count = static_cast<long long>(highest.value_or(0)) - previous;
        const long long first = static_cast<long long>(previous) + 1;
        if (count < 1 || first < 0 || count > std::numeric_limits<int>::max())
            RaiseCoordinateError(count, first);
        // A page's codes are indexed in int, and in the 32-bit build in a
        // 32-bit size: a page too large for that would wrap its indexes past
        // its codes.
        if (static_cast<long long>(width) * count > std::numeric_limits<int>::max())
            RaiseCoordinateError(count, first);
        ChartPage page;
        page.pageIndex = p;
        page.lineCount = width;
        page.patchesPerLine = static_cast<int>(count);
        page.firstPatch = static_cast<int>(first);
        page.colourCodes.assign(static_cast<std::size_t>(width) * count, 0);
        pages.push_back(std::move(page));
        previous = highest.value_or(0);
    }
    for (const tesk1::PatchEntry& entry : entries) {
        ChartPage& page = pages[static_cast<std::size_t>(entry.page - 1)];
        const long long column = static_cast<long long>(entry.position) - page.firstPatch;
        // An entry outside its page's range would land outside the page's
        // codes; it is as wrong as a page without patches.
        if (column < 0 || column >= page.patchesPerLine || entry.line < 0)
            RaiseCoordinateError(page.patchesPerLine, page.firstPatch);
        page.colourCodes[static_cast<std::size_t>(column) * page.lineCount + entry.line] =
            entry.colourCode & 0xFF;
    }
    return pages;
}
