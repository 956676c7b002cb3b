// The chart layout file: eleven numeric lines read with the standard
// conversions' rules, and their errors.
#include <gtest/gtest.h>

#include <stdexcept>

#include "backends/i1isis/ChartLayout.h"

namespace {

// Gives a braced list a type inside EXPECT_EQ; the call's parentheses also keep the macro from
// splitting the list at its commas.
std::vector<std::string> Lines(std::vector<std::string> lines)
{
    return lines;
}

// The order is fixed: columns before rows, then the nine lengths. Tests copy this list and spoil
// one entry.
const std::vector<std::string> kGood = {"2",   "3",   "65.0", "12.5", "8", "65",
                                        "4.0", "6.0", "30.0", "2.5",  "20"};

} // namespace

TEST(ChartLayout, ReadsElevenLinesInOrderAndIgnoresTheRest)
{
    // Leading blanks and tabs are skipped and text after the number is dropped, so "8 rows" gives
    // 8 and "12.5mm" gives 12.5. The twelfth line is left alone.
    std::vector<std::string> lines = {" 6",   "8 rows", "115",  "12.5mm", "\t8.0", "115.0",
                                      "4.25", "6",      "30.5", "2.5",    "20",    "not read"};
    const std::optional<ChartLayout> layout = ParseChartLayout(lines);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->columns, 6u);
    EXPECT_EQ(layout->rows, 8u);
    EXPECT_FLOAT_EQ(layout->chartSizeX, 115.0f);
    EXPECT_FLOAT_EQ(layout->patchSizeX, 12.5f);
    EXPECT_FLOAT_EQ(layout->patchSizeY, 8.0f);
    EXPECT_FLOAT_EQ(layout->largeBarSizeX, 115.0f);
    EXPECT_FLOAT_EQ(layout->largeBarSizeY, 4.25f);
    EXPECT_FLOAT_EQ(layout->distToLargeBar, 6.0f);
    EXPECT_FLOAT_EQ(layout->distToFirstLineY, 30.5f);
    EXPECT_FLOAT_EQ(layout->markerDistance, 2.5f);
    EXPECT_FLOAT_EQ(layout->distToFirstField, 20.0f);
}

// Too few lines give an empty optional, not an exception; exceptions are for lines that are
// present but cannot be converted.
TEST(ChartLayout, FewerThanElevenLinesIsNoLayout)
{
    std::vector<std::string> lines = kGood;
    lines.pop_back();
    EXPECT_FALSE(ParseChartLayout(lines));
    EXPECT_FALSE(ParseChartLayout({}));
}

TEST(ChartLayout, LinesEndInAnyOfTheUsualWays)
{
    // "\r\n" counts as one line end, and a lone "\r" is one too. An empty line in the middle is
    // kept, while a final line end adds no empty line.
    EXPECT_EQ(SplitTextLines("2\r\n3\n4\r5"), Lines({"2", "3", "4", "5"}));
    EXPECT_EQ(SplitTextLines("2\n\n3\n"), Lines({"2", "", "3"}));
    EXPECT_TRUE(SplitTextLines("").empty());
}

TEST(ChartLayout, ConversionErrorsNameTheConversion)
{
    // line is a zero-based index into kGood; the failure message prints it counted from 1.
    struct Case {
        std::size_t line;
        std::string text;
        const char* message;
        bool outOfRange;
    };
    const Case cases[] = {
        {0, "columns", "invalid stoul argument", false},
        {1, "", "invalid stoul argument", false},
        {0, "99999999999999999999999", "stoul argument out of range", true},
        // 32 bits on every build, as on the instrument's platform.
        {1, "4294967296", "stoul argument out of range", true},
        // Would wrap into a count of four thousand million.
        {0, "-1", "stoul argument out of range", true},
        {2, "x12.5", "invalid stof argument", false},
        {10, " ", "invalid stof argument", false},
        {3, "1e60", "stof argument out of range", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = kGood;
        lines[c.line] = c.text;
        try {
            ParseChartLayout(lines);
            ADD_FAILURE() << "no error for line " << c.line + 1 << " \"" << c.text << "\"";
        } catch (const std::out_of_range& e) {
            // out_of_range and invalid_argument are siblings below logic_error, so each handler
            // catches only its own kind and the flag tells whether it was the expected one.
            EXPECT_TRUE(c.outOfRange) << c.text;
            EXPECT_STREQ(e.what(), c.message);
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(c.outOfRange) << c.text;
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    std::vector<std::string> lines = kGood;
    // The largest 32-bit count, one below the refused 4294967296, still passes. "-0" passes too,
    // since its value is zero, and the parser accepts zero rows.
    lines[0] = "4294967295";
    lines[1] = "-0";
    const std::optional<ChartLayout> widest = ParseChartLayout(lines);
    ASSERT_TRUE(widest);
    EXPECT_EQ(widest->columns, 4294967295u);
    EXPECT_EQ(widest->rows, 0u);
}

TEST(ChartLayout, FileOfTheChartBesideTheProgram)
{
    const std::optional<ChartLayout> layout = ReadChartLayout(1);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->columns, 2u);
    EXPECT_EQ(layout->rows, 3u);
    EXPECT_FLOAT_EQ(layout->patchSizeX, 12.5f);
    // A chart without a file gives no layout instead of an error.
    EXPECT_FALSE(ReadChartLayout(424242));
    EXPECT_NE(ChartLayoutPath(7).find(L"ChartInfo"), std::wstring::npos);
    // "iSis7.ini" has nine characters, so only the end of the path is compared, whatever folder
    // comes before it.
    EXPECT_EQ(ChartLayoutPath(7).substr(ChartLayoutPath(7).size() - 9), L"iSis7.ini");
}
