#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::CodePage;

const CodePage kPages[] = {CodePage::UserDefault, CodePage::SystemAnsi};

TEST(CodePage, EmptyAndAsciiTextConvertUnchangedBothWays)
{
    for (CodePage page : kPages) {
        EXPECT_EQ(platform::NarrowToWide("", page), std::wstring());
        EXPECT_EQ(platform::WideToNarrow(L"", page), std::string());
        EXPECT_EQ(platform::NarrowToWide("Plotter QX-70 #2", page), L"Plotter QX-70 #2");
        EXPECT_EQ(platform::WideToNarrow(L"Plotter QX-70 #2", page), "Plotter QX-70 #2");
    }
}

// Which characters a code page holds differs between machines; what must not
// differ is that a whole conversion either converts every character exactly
// or answers nothing, never a text with replacements ("?" or a look-alike)
// passed off as converted.
TEST(CodePage, WholeConversionIsExactOrAnswersNothing)
{
    const std::wstring wideTexts[] = {L"caf\u00e9", L"\u0100", L"ok\u4e2d\u6587", L"\u20ac 5",
                                      L"\u0416"};
    const std::string narrowTexts[] = {"a\xff", "\xe6\x97", "\x81", "\xc3\xa9", "\x82\xa0"};
    for (CodePage page : kPages) {
        for (const std::wstring& text : wideTexts) {
            if (auto narrow = platform::WideToNarrow(text, page)) {
                EXPECT_EQ(platform::NarrowToWide(*narrow, page), text);
            }
        }
        for (const std::string& text : narrowTexts) {
            if (auto wide = platform::NarrowToWide(text, page)) {
                EXPECT_EQ(platform::WideToNarrow(*wide, page), text);
            }
        }
        // Half of a UTF-16 pair is no character in any code page.
        EXPECT_FALSE(platform::WideToNarrow(std::wstring(1, static_cast<wchar_t>(0xD800)), page));
    }
}

} // namespace
