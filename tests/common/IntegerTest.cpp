/*
 * Checks corvid::ToInt on wide text against the rule of std::stoi: which texts convert, and which
 * of the two standard exceptions, with which message, the others raise.
 */
#include "corvid/Integer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ToInt, FollowsTheStandardStringToIntRule)
{
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is no digit, so "12abc" gives 12. "007" is read as decimal.
    const struct {
        const wchar_t* text;
        int value;
    } good[] = {{L"12", 12},
                {L"  7", 7},
                {L"\t-12", -12},
                {L"+5", 5},
                {L"-7", -7},
                {L"12abc", 12},
                {L"2147483647", 2147483647},
                {L"-2147483648", -2147483647 - 1},
                {L"007", 7}};
    for (const auto& c : good)
        EXPECT_EQ(corvid::ToInt(c.text), c.value) << c.text;
    for (const wchar_t* text : {L"", L"x", L"-", L" +", L"abc12", L"yes"}) {
        try {
            corvid::ToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid stoi argument");
        }
    }
    // The first two miss the range by one. The third still fits 64 bits, so a wide long must be
    // checked against int as well; the last overflows even that.
    for (const wchar_t* text :
         {L"2147483648", L"-2147483649", L"-99999999999", L"99999999999999999999999"}) {
        try {
            corvid::ToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stoi argument out of range");
        }
    }
}

} // namespace
