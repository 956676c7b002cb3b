// The geometry of a chart as the i1iSis reader needs it, and the small
// numeric file per chart it comes from: "ChartInfo/iSis<chart>.ini" in the
// program's folder. Despite its extension the file is plain text, one value
// a line: columns, rows, then the nine sizes and distances below in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ChartLayout {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    float chartSizeX = 0;
    float patchSizeX = 0;
    float patchSizeY = 0;
    float largeBarSizeX = 0;
    float largeBarSizeY = 0;
    float distToLargeBar = 0;
    float distToFirstLineY = 0;
    float markerDistance = 0;
    float distToFirstField = 0;
};

// The lines of the text, without their line ends ("\n", "\r\n" or "\r").
std::vector<std::string> SplitTextLines(std::string_view text);

// The layout from the first eleven lines; nullopt when there are fewer.
// A line that does not start with a number raises traced::invalid_argument
// "invalid stoul argument" / "invalid stof argument", one out of range
// traced::out_of_range "stoul argument out of range" / "stof argument out
// of range".
std::optional<ChartLayout> ParseChartLayout(const std::vector<std::string>& lines);

// "<program folder>/ChartInfo/iSis<chartNumber>.ini".
std::wstring ChartLayoutPath(int chartNumber);

// The layout of the chart; nullopt when its file is missing or shorter than
// eleven lines. Conversion errors as ParseChartLayout.
std::optional<ChartLayout> ReadChartLayout(int chartNumber);
