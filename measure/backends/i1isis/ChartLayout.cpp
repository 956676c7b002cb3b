/*
 * Turns a chart's text file into a ChartLayout. ReadChartLayout builds the path, reads the bytes
 * and splits them into lines, and ParseChartLayout converts the lines by position, so their order
 * in the file is the whole format. A missing or short file gives nullopt, while a line that cannot
 * be converted raises a traced exception.
 */
#include "backends/i1isis/ChartLayout.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "corvid/Files.h"
#include "traced/Exceptions.h"

namespace {

constexpr std::size_t kLayoutLines = 11;

// Leading blanks skipped, trailing text ignored, as the standard conversion
// does; the count is 32 bits wide on every platform. A minus sign, which the
// standard conversion would wrap into a huge count, is out of range.
std::uint32_t ToCount(const std::string& line)
{
    std::size_t first = 0;
    // isspace is undefined for negative values other than EOF, hence the cast to unsigned char.
    while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first])))
        ++first;
    unsigned long long value = 0;
    try {
        value = std::stoull(line);
    } catch (const std::invalid_argument&) {
        throw traced::invalid_argument("invalid stoul argument");
    } catch (const std::out_of_range&) {
        throw traced::out_of_range("stoul argument out of range");
    }
    // The sign is looked for in the text because the wrapped value may look valid:
    // "-18446744073709551615" converts to 1 and would pass the range check below. "-0" is let
    // through as 0.
    const bool negative = first < line.size() && line[first] == '-' && value != 0;
    if (negative || value > std::numeric_limits<std::uint32_t>::max())
        throw traced::out_of_range("stoul argument out of range");
    return static_cast<std::uint32_t>(value);
}

float ToSize(const std::string& line)
{
    try {
        return std::stof(line);
    } catch (const std::invalid_argument&) {
        throw traced::invalid_argument("invalid stof argument");
    } catch (const std::out_of_range&) {
        throw traced::out_of_range("stof argument out of range");
    }
}

} // namespace

// An empty line in the middle is kept, which preserves the positions of the values after it; a
// line end at the very end adds no further line. "a\r\nb" gives "a" and "b": the pair is stepped
// over as one end, otherwise an empty line would appear between them.
std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        lines.emplace_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

std::optional<ChartLayout> ParseChartLayout(const std::vector<std::string>& lines)
{
    if (lines.size() < kLayoutLines)
        return std::nullopt;
    ChartLayout layout;
    layout.columns = ToCount(lines[0]);
    layout.rows = ToCount(lines[1]);
    float* const sizes[] = {
        &layout.chartSizeX,       &layout.patchSizeX,     &layout.patchSizeY,
        &layout.largeBarSizeX,    &layout.largeBarSizeY,  &layout.distToLargeBar,
        &layout.distToFirstLineY, &layout.markerDistance, &layout.distToFirstField,
    };
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        *sizes[i] = ToSize(lines[2 + i]);
    return layout;
}

std::wstring ChartLayoutPath(int chartNumber)
{
    const std::wstring folder = corvid::PathCombine(corvid::GetModuleDirectory(), L"ChartInfo");
    return corvid::PathCombine(folder, L"iSis" + std::to_wstring(chartNumber) + L".ini");
}

std::optional<ChartLayout> ReadChartLayout(int chartNumber)
{
    std::vector<unsigned char> bytes;
    if (!corvid::ReadBinaryFile(ChartLayoutPath(chartNumber), bytes))
        return std::nullopt;
    // The view points into bytes, which has to live until the lines have been copied out of it.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ParseChartLayout(SplitTextLines(text));
}
