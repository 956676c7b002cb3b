/*
 * Checks corvid::String, which holds wide text, and its conversions to and from percent-encoded
 * UTF-8, plain UTF-8, the local code page, numbers and printf-style formats. Most tests walk a
 * table of inputs and expected results. Encoding has one fixed form, while decoding accepts more
 * than encoding produces, so the two have separate tables. The rest covers failing conversions,
 * the size limit of CopyTo, and copying and moving.
 */
#include "corvid/String.h"
#include "corvid/Utf8.h"
#include "traced/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <functional>
#include <stdexcept>

using corvid::String;

namespace {

// Used in both directions, so a row must hold the exact form that encoding gives: lower-case hex
// digits, and a blank as %20, not as a plus sign.
struct EncodingCase {
    std::wstring text;
    std::string encoded;
};

const EncodingCase kEncodings[] = {
    {L"C:\\Users\\x y,z", "C%3a%5cUsers%5cx%20y%2cz"},
    {L"C:\\a b", "C%3a%5ca%20b"},
    {L"\u00e9", "%c3%a9"},
    {L"\u65e5\u672c", "%e6%97%a5%e6%9c%ac"},
    {L"AZaz09-._~", "AZaz09-._~"},
    {L"+%/=&?", "%2b%25%2f%3d%26%3f"},
    {L"\x7f\x80", "%7f%c2%80"},
    {L"", ""},
};

TEST(StringEncoding, KeepsUnreservedAndPercentEncodesEveryOtherUtf8Byte)
{
    for (const auto& c : kEncodings) {
        EXPECT_EQ(String(c.text).ToEncoded(), c.encoded);
    }
}

TEST(StringEncoding, DecodingTheEncodedFormGivesTheTextBack)
{
    for (const auto& c : kEncodings) {
        EXPECT_EQ(String::FromEncoded(c.encoded).Wide(), c.text) << c.encoded;
    }
}

TEST(StringEncoding, EncodingStopsAtTheFirstNul)
{
    // The explicit length of 6 carries the NUL into the string; from the bare literal the text
    // would already end before it.
    EXPECT_EQ(String(std::wstring(L"ab\0c d", 6)).ToEncoded(), "ab");
}

// Used for decoding only; several encoded forms may stand for the same text.
struct DecodingCase {
    std::string encoded;
    std::wstring text;
};

TEST(StringDecoding, DecodesPlusAndPercentFormsOfEitherCase)
{
    const DecodingCase cases[] = {
        {"a+b%2Cc", L"a b,c"}, {"%C3%A9%c3%a9", L"\u00e9\u00e9"},
        {"100%25", L"100%"},   {"caf\xc3\xa9", L"caf\u00e9"}, // raw UTF-8 passes through
        {"a%20b+c", L"a b c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String::FromEncoded(c.encoded).Wide(), c.text) << c.encoded;
    }
}

TEST(StringDecoding, PercentWithFewerThanTwoCharactersLeftStandsForItself)
{
    // In "%+" only one character follows the percent sign, which therefore stays, and the plus
    // sign is then decoded as a blank as usual.
    const DecodingCase cases[] = {
        {"%", L"%"},     {"ab%", L"ab%"}, {"%4", L"%4"},
        {"x%e", L"x%e"}, {"%%", L"%%"},   {"%+", L"% "}, // the walk goes on after the plain "%"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String::FromEncoded(c.encoded).Wide(), c.text) << c.encoded;
    }
}

TEST(StringDecoding, PercentScansOnlyTheHexDigitsAtTheStartAndSkipsBothCharacters)
{
    // Both characters are consumed whatever they are. "%4g" reads only the 4 and gives U+0004, and
    // "%g4" reads nothing and gives NUL. In "%%41" the pair is "%4", which gives NUL and leaves
    // the "1". The split literals keep the next character out of the escape.
    const DecodingCase cases[] = {
        {"%4g", L"\x04"},
        {"%g4", std::wstring(1, L'\0')},
        {"%zz!", std::wstring(L"\0!", 2)},
        {"%%41", std::wstring(L"\0"
                              L"1",
                              2)},
        {"%7fA", L"\x7f"
                 L"A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String::FromEncoded(c.encoded).Wide(), c.text) << c.encoded;
    }
}

TEST(StringDecoding, BytesThatAreNotUtf8RaiseBadConversion)
{
    // Covers a byte that never occurs in UTF-8, sequences cut short, a wrong following byte, an
    // overlong form (c0 af), a surrogate (ed a0 80) and a value above U+10FFFF (f4 90 80 80).
    for (const char* encoded :
         {"%ff", "%c3", "a%c3%28", "%c0%af", "%ed%a0%80", "%e6%97", "\xff", "%f4%90%80%80"}) {
        try {
            String::FromEncoded(encoded);
            ADD_FAILURE() << encoded << " decoded";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "bad conversion") << encoded;
        }
    }
}

TEST(Utf8, EachWideUnitBelowU10000TakesOneToThreeBytes)
{
    // The three characters take 1, 2 and 3 bytes, six in all.
    EXPECT_EQ(corvid::WideToUtf8(L"A\u00e9\u20ac"), "A\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(corvid::Utf8ToWide("A\xc3\xa9\xe2\x82\xac"), L"A\u00e9\u20ac");
}

TEST(StringNumbers, DecimalTextOfSignedAndUnsignedValues)
{
    EXPECT_EQ(String(0).Wide(), L"0");
    EXPECT_EQ(String(-42).Wide(), L"-42");
    EXPECT_EQ(String(INT_MIN).Wide(), L"-2147483648");
    EXPECT_EQ(String(INT_MAX).Wide(), L"2147483647");
    // The largest unsigned value would come out as -1 if it passed through an int.
    EXPECT_EQ(String(4294967295u).Wide(), L"4294967295");
    EXPECT_EQ(String(1234567u).Wide(), L"1234567");
}

TEST(StringFormat, FormatsWideTextWithoutLengthLimit)
{
    EXPECT_EQ(String::Format(L"%d,%ls,%.2f,%x", -7, L"\u00e9x", 2.5, 255u).Wide(),
              L"-7,\u00e9x,2.50,ff");
    // Far longer than a typical fixed buffer; the result has 100002 characters with the two
    // brackets.
    std::wstring longText(100000, L'w');
    EXPECT_EQ(String::Format(L"<%ls>", longText.c_str()).Wide(), L"<" + longText + L">");
    EXPECT_EQ(String::Format(L"").Wide(), L"");
}

TEST(StringFormat, ConversionThatFailsEndsTheFormattingAtOnceWithNoText)
{
    // Linux's C library refuses a narrow character or text outside the "C"
    // locale's code set, which the programs never leave, and a format that
    // ends inside a conversion; Windows' takes each byte as the character of
    // the same code and writes what it has. Either way there is one answer,
    // not a buffer grown on every pass until it gives up.
    struct Case {
        // The call is stored and not its result, so it runs inside the loop, where a failure is
        // reported with the name of its case.
        const char* what;
        std::function<String()> format;
        std::wstring posix;
        std::wstring windows;
    };
    const std::wstring kLong(300000, L'x');
    // Where text comes before the failing conversion, even 300000 characters of it, the POSIX
    // answer drops that too. A NUL written by %c counts as a character, so that result has length
    // 3. "%*d" takes its width from the arguments: 99999 blanks and the 7.
    const Case cases[] = {
        {"narrow character", [] { return String::Format(L"%c", 0xE9); }, L"", L"\u00e9"},
        {"narrow character after text", [] { return String::Format(L"ab%cd", 0xE9); }, L"",
         L"ab\u00e9d"},
        {"narrow text", [] { return String::Format(L"<%s>", "caf\xe9"); }, L"", L"<caf\u00e9>"},
        {"narrow text after a long one",
         [&] { return String::Format(L"%ls%s", kLong.c_str(), "\xff"); }, L"", kLong + L"\u00ff"},
        {"format ending in %", [] { return String::Format(L"ab%"); }, L"", L"ab"},
        {"wide character", [] { return String::Format(L"%lc", static_cast<wint_t>(0xE9)); },
         L"\u00e9", L"\u00e9"},
        {"ASCII character and text", [] { return String::Format(L"%c%s", 'a', "bc"); }, L"abc",
         L"abc"},
        {"NUL character", [] { return String::Format(L"a%cb", 0); }, std::wstring(L"a\0b", 3),
         std::wstring(L"a\0b", 3)},
        {"wide text past any first buffer", [&] { return String::Format(L"%ls", kLong.c_str()); },
         kLong, kLong},
        {"width past any first buffer", [] { return String::Format(L"%*d", 100000, 7); },
         std::wstring(99999, L' ') + L"7", std::wstring(99999, L' ') + L"7"},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        EXPECT_EQ(c.format().Wide(), c.windows) << c.what;
#else
        EXPECT_EQ(c.format().Wide(), c.posix) << c.what;
#endif
    }
}

TEST(StringCopyTo, AcceptsSixtyFourBytesAndRefusesSixtyFiveWritingNothing)
{
    // Room for 64 bytes and the terminating NUL.
    char buffer[65];
    String(std::wstring(64, L'a')).CopyTo(buffer);
    EXPECT_EQ(std::string(buffer), std::string(64, 'a'));

    // The filling makes any byte written before the refusal visible. All 65 bytes are compared
    // below by explicit size, since no NUL ends them.
    std::memset(buffer, 'x', sizeof(buffer));
    try {
        String(std::wstring(65, L'b')).CopyTo(buffer);
        ADD_FAILURE() << "65 bytes copied";
    } catch (const traced::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Buffer size error.");
        EXPECT_FALSE(e.frames().empty());
    }
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(65, 'x'));
}

TEST(StringLocal, AsciiPassesBothWaysUnchanged)
{
    EXPECT_EQ(String::FromLocal("Plotter QX-70 #2").Wide(), L"Plotter QX-70 #2");
    EXPECT_EQ(String(L"Plotter QX-70 #2").ToLocal(), "Plotter QX-70 #2");
    EXPECT_EQ(String::FromLocal("").Wide(), L"");
}

TEST(StringLocal, WhatDoesNotConvertBecomesAQuestionMarkEach)
{
    // Whether CJK text converts depends on the code page; when it does not,
    // only the characters that fail are replaced.
    const std::wstring text = L"ok\u4e2d\u6587";
    std::string local = String(text).ToLocal();
    if (local != "ok??") {
        EXPECT_EQ(String::FromLocal(local.c_str()).Wide(), text);
    }
    // The literal is split so that "b" is not read as part of the hex escape. What 0xFF turns into
    // depends on the code page, so only the length and the neighbours are checked.
    std::wstring wide = String::FromLocal("a\xff"
                                          "b")
                            .Wide();
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(wide.front(), L'a');
    EXPECT_EQ(wide.back(), L'b');
}

TEST(StringValue, CopiesMovesAndCompares)
{
    String a(L"abc");
    String b = a;
    // The copy in b was made before the move and must keep its text; a is not read again.
    String c = std::move(a);
    EXPECT_EQ(b, c);
    EXPECT_TRUE(String(L"abc") < String(L"abd"));
    EXPECT_TRUE(String().empty());
    EXPECT_STREQ(b.c_str(), L"abc");
}

} // namespace
