// The chart information -> pages conversion with arbitrary entries as a chart
// library could answer them: every 24 bytes of the input are one patch entry
// (six little-endian 32-bit fields). Only the documented errors may be
// raised; pages that come out must hold no more codes than the cap allows.
#include "base/ChartPages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

std::vector<tesk1::PatchEntry> EntriesOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<tesk1::PatchEntry> entries(size / sizeof(tesk1::PatchEntry));
    if (!entries.empty())
        std::memcpy(entries.data(), data, entries.size() * sizeof(tesk1::PatchEntry));
    return entries;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckPages(const std::vector<ChartPage>& pages, std::size_t entryCount)
{
    long long codes = 0;
    long long nextPatch = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const ChartPage& page = pages[p];
        Check(page.pageIndex == static_cast<int>(p));
        Check(page.lineCount == pages.front().lineCount && page.lineCount >= 0);
        Check(page.patchesPerLine >= 1 && page.firstPatch == nextPatch);
        Check(page.colourCodes.size() ==
              static_cast<std::size_t>(page.lineCount) * page.patchesPerLine);
        for (int code : page.colourCodes)
            Check(code >= 0 && code <= 0xFF);
        codes += static_cast<long long>(page.colourCodes.size());
        nextPatch += page.patchesPerLine;
    }
    Check(codes <= std::max(kMaxChartColourCodes, static_cast<long long>(entryCount)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<tesk1::PatchEntry> entries = EntriesOf(data, size);
    try {
        CheckPages(ChartPagesOf(entries), entries.size());
    } catch (const std::out_of_range&) {
        // "Page number is incorrect." or "Coordinate error: "
    }
    return 0;
}
