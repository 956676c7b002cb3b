/*
 * Pins how UTF-8 and system code page texts convert at their limits: overlong or invalid input
 * gives an empty string, while the Cut variant shortens it.
 */
#include "base/TextConversion.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

using Sotal::SystemToUtf8;
using Sotal::Utf8ToSystem;
using Sotal::Utf8ToSystemCut;

TEST(TextConversion, LimitOf260UnitsWithTheTerminator)
{
    EXPECT_EQ(Utf8ToSystem(std::string(259, 'p')), std::string(259, 'p'));
    EXPECT_EQ(Utf8ToSystem(std::string(260, 'p')), "");
    // U+1F5A8 takes two UTF-16 units.
    std::string wide(257, 'p');
    // 257 + 2 units and the terminator make 260 and fit; one more letter makes 261.
    EXPECT_NE(Utf8ToSystem(wide + "\xF0\x9F\x96\xA8"), "");
    EXPECT_EQ(Utf8ToSystem(wide + "p\xF0\x9F\x96\xA8"), "");
}

TEST(TextConversion, StopsAtTheFirstNulAndRefusesInvalidUtf8)
{
    // The explicit length keeps the NUL and the tail in the string.
    EXPECT_EQ(Utf8ToSystem(std::string("Printer\0tail", 12)), "Printer");
    EXPECT_EQ(SystemToUtf8(std::string("Drv\0tail", 8)), "Drv");
    EXPECT_EQ(Utf8ToSystem("bad \xC3"), "");
    EXPECT_EQ(Utf8ToSystem(""), "");
}

TEST(TextConversion, UnmappedCharacterBecomesTheDefaultCharacter)
{
    if (platform::WideToNarrow(L"\x0416", platform::CodePage::SystemAnsi)) {
        GTEST_SKIP() << "the system code page maps U+0416";
    }
    // The literal is split so that the b is not read as a hex digit of \x96.
    EXPECT_EQ(Utf8ToSystem("a\xD0\x96"
                           "b"),
              "a?b");
}

TEST(TextConversion, CutKeepsWholeCharacters)
{
    // The accent takes two bytes in UTF-8, so a cut at 127 bytes there would split it.
    const std::string name = std::string(126, 'd') + "\xC3\xA9" + "x";
    const std::string cut = Utf8ToSystemCut(name, 127);
    const std::string withAccent = Utf8ToSystem(std::string(126, 'd') + "\xC3\xA9");
    // The accented letter fits only when it is one byte in the code page.
    EXPECT_EQ(cut, withAccent.size() <= 127 ? withAccent : std::string(126, 'd'));
    EXPECT_EQ(Utf8ToSystemCut("short", 127), "short");
}

} // namespace
