/*
 * Checks the text rules of a request on tables of input and result: splitting into fields,
 * decoding a field and reading a number from it.
 */
#include "RequestToken.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using Fields = std::vector<std::string>;
using pressbridge::PercentDecode;
using pressbridge::ReadInteger;
using pressbridge::SplitPieces;
using pressbridge::SplitRequest;

// A comma ends a piece, and a new piece starts only if text follows. So "," gives one empty field
// and "a,," gives two fields, not three.
TEST(SplitRequest, EmptyPiecesCountButNoneFollowsAFinalComma)
{
    const struct {
        const char* token;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a"}},
        {"a,,", {"a", ""}},
        {",", {""}},
        {"GetPrinterStatus", {"GetPrinterStatus"}},
        {"Exit,1", {"Exit", "1"}},
        {"A%2CB,c", {"A,B", "c"}},
        {"My+Printer,x", {"My Printer", "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitRequest(c.token), c.fields) << c.token;
    }
}

// A single colon does not split, which keeps drive letters whole.
TEST(SplitPieces, PrintFileListSplitsAtDoubleColonsByTheSameRules)
{
    EXPECT_EQ(SplitPieces("a::b", "::"), (Fields{"a", "b"}));
    EXPECT_EQ(SplitPieces("C:\\x.prn::D:\\y.prn::", "::"), (Fields{"C:\\x.prn", "D:\\y.prn"}));
    EXPECT_EQ(SplitPieces("::a", "::"), (Fields{"", "a"}));
    EXPECT_EQ(SplitPieces("a:b", "::"), (Fields{"a:b"}));
    EXPECT_TRUE(SplitPieces("", "::").empty());
}

// The two characters after "%" are read as a hex number that may carry a sign, so "%-1" gives the
// byte 0xff. In "%%41" the first "%" opens no escape and stays, and the second one gives "A".
TEST(PercentDecode, EscapesSignsAndWhatIsNotAnEscape)
{
    const struct {
        std::string piece;
        std::string decoded;
    } cases[] = {
        {"%45xit", "Exit"},
        {"%c3%a9", "\xc3\xa9"},
        {"%C3%A9", "\xc3\xa9"},
        {"a+b", "a b"},
        {"%2B", "+"},
        {"%-1", "\xff"}, // low 8 bits of -1
        {"%+5", "\x05"},
        {"ab%00cd", "ab"}, // the field ends at its first 0 byte
        // A "%" that does not open a whole escape stays as it is.
        {"%", "%"},
        {"50%", "50%"},
        {"%4", "%4"},
        {"%G1", "%G1"},
        {"%1G", "%1G"},
        {"%-G", "%-G"},
        {"%%41", "%A"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentDecode(c.piece), c.decoded) << c.piece;
    }
}

// Reading stops at the first character that does not fit and keeps what came before, so "3.9"
// gives 3. Without digits the result is 0, and values out of range stop at the limits of int.
TEST(ReadInteger, LeadingSpaceSignDigitsAndLimits)
{
    const struct {
        const char* field;
        int value;
    } cases[] = {
        {"12", 12},
        {" \t-7", -7},
        {"+3x", 3},
        {"3.9", 3},
        {"", 0},
        {"x1", 0},
        {"-", 0},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadInteger(c.field), c.value) << c.field;
    }
}

} // namespace
