/*
 * Checks how corvid::Split cuts text into pieces and that corvid::FormatString formats like printf
 * at great lengths.
 */
#include "corvid/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(Split, EmptyPiecesCountEverywhere)
{
    struct Case {
        std::string text;
        char delimiter;
        Pieces pieces;
    };
    // N delimiters give N + 1 pieces: "a,,b," has three commas and four pieces, and the empty text
    // gives one empty piece.
    const Case cases[] = {
        {"a,,b,", ',', {"a", "", "b", ""}},
        {"", ',', {""}},
        {",", ',', {"", ""}},
        {",a", ',', {"", "a"}},
        {"abc", ',', {"abc"}},
        {"0,Init", ',', {"0", "Init"}},
        {"a b,c d", ' ', {"a", "b,c", "d"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvid::Split(c.text, c.delimiter), c.pieces) << c.text;
    }
}

TEST(FormatString, FormatsWithoutLengthLimit)
{
    EXPECT_EQ(corvid::FormatString("%d,%s,%05.1f,%X", -3, "x", 2.5, 0xABu), "-3,x,002.5,AB");
    std::string longText(200000, 'n');
    EXPECT_EQ(corvid::FormatString("[%s]", longText.c_str()), "[" + longText + "]");
}

} // namespace
