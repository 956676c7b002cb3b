/*
 * Checks how CIni turns settings text into sections and keys, and how GetInt looks them up and
 * converts them. Most tests run twice, once loading the text from a file and once from memory,
 * because both ways must read alike. Loading only stores the text of each value; conversion
 * happens in GetInt, so a bad number shows up there and not during the load. A default of GetInt
 * that comes back tells that the key was not stored.
 */
#include "corvid/Ini.h"
#include "platform/Process.h"
#include "traced/Exceptions.h"

#include "Helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

using corvid::CIni;

// Gives each test an empty CIni and a folder of its own; loading more than once in a test adds to
// the same ini_.
class IniFile : public ::testing::Test {
protected:
    // Loads the text as a settings file into ini_.
    void Load(const std::string& text)
    {
        corvid::test::WriteRaw(folder_.Path() / "Debug.ini", text);
        ASSERT_TRUE(ini_.Load(folder_.File(L"Debug.ini")));
    }

    corvid::test::TempFolder folder_;
    CIni ini_;
};

// The same text read from a file (false) or from memory (true).
class IniText : public IniFile, public ::testing::WithParamInterface<bool> {
protected:
    // Hides the Load of the base class, so the bodies of the TEST_P tests get the variant of their
    // parameter. The qualified call below is needed to reach the base and not call itself.
    void Load(const std::string& text)
    {
        if (GetParam()) {
            ini_.LoadText(text);
        } else {
            IniFile::Load(text);
        }
    }
};

// Names the two runs in the test report, in place of the index of the parameter.
INSTANTIATE_TEST_SUITE_P(FileOrMemory, IniText, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Memory" : "File"; });

TEST_P(IniText, ReadsKeysOfSectionsWithLfOrCrLf)
{
    Load("[iO3]\nOnlySpotScan=1\n[Lumo1]\r\nDryingTime=180\r\n");
    EXPECT_EQ(ini_.GetInt(L"iO3", L"OnlySpotScan", 0), 1);
    EXPECT_EQ(ini_.GetInt(L"Lumo1", L"DryingTime", 0), 180);
}

TEST_P(IniText, KeysAndValuesAreTakenExactlyAsWritten)
{
    Load("[iO3]\nOnlySpotScan = 1\nOffSet8=a=b\nChartType= 7\n");
    // The blank belongs to the key.
    EXPECT_EQ(ini_.GetInt(L"iO3", L"OnlySpotScan", 5), 5);
    // Together with the check above, this shows that the key was stored with its blank: the
    // trimmed name gives the default 5, the exact one gives 1.
    EXPECT_EQ(ini_.GetInt(L"iO3", L"OnlySpotScan ", 5), 1);
    // The line splits at its first "=", so the value is "a=b", which has no digits. A split at the
    // last one would leave the key unknown and return 0.
    EXPECT_THROW(ini_.GetInt(L"iO3", L"OffSet8", 0), std::invalid_argument);
    EXPECT_EQ(ini_.GetInt(L"iO3", L"ChartType", 0), 7); // leading blank skipped by the conversion
}

TEST_P(IniText, SectionHeaderEndsAtTheFirstClosingBracket)
{
    // What follows the first bracket is dropped, even a second one. "[]" names the empty section,
    // the same one that holds lines before any header.
    Load("[iO3] comment ]x\nOnlySpotScan=1\n[]\nTop=2\n");
    EXPECT_EQ(ini_.GetInt(L"iO3", L"OnlySpotScan", 0), 1);
    EXPECT_EQ(ini_.GetInt(L"", L"Top", 0), 2);
}

TEST_P(IniText, LinesBeforeTheFirstHeaderBelongToTheEmptySection)
{
    Load("Top=3\n[iO3]\nOnlySpotScan=1\n");
    EXPECT_EQ(ini_.GetInt(L"", L"Top", 0), 3);
    EXPECT_EQ(ini_.GetInt(L"iO3", L"Top", 0), 0);
}

TEST_P(IniText, CommentsEmptyLinesAndLinesWithoutEqualsAreIgnored)
{
    // Each ignored line but "C" holds an "=", so it would be found under its full text, marker
    // included, if it were stored.
    Load("\n;A=1\n/B=2\n[s]\n\nC\n//C=3\nD=4\n");
    EXPECT_EQ(ini_.GetInt(L"", L";A", 0), 0);
    EXPECT_EQ(ini_.GetInt(L"", L"/B", 0), 0);
    EXPECT_EQ(ini_.GetInt(L"s", L"C", 0), 0);
    EXPECT_EQ(ini_.GetInt(L"s", L"//C", 0), 0);
    EXPECT_EQ(ini_.GetInt(L"s", L"D", 0), 4);
}

TEST_P(IniText, RepeatedKeysKeepTheLastValueAndRepeatedSectionsMerge)
{
    // The second [a] replaces x and leaves y alone, and [b] in between keeps its own x.
    Load("[a]\nx=1\ny=1\n[b]\nx=9\n[a]\nx=2\n");
    EXPECT_EQ(ini_.GetInt(L"a", L"x", 0), 2);
    EXPECT_EQ(ini_.GetInt(L"a", L"y", 0), 1);
    EXPECT_EQ(ini_.GetInt(L"b", L"x", 0), 9);
}

TEST_P(IniText, LoadingASecondFileMergesIntoTheFirst)
{
    Load("[a]\nx=1\ny=1\n");
    // The second text comes from a file in both runs, so the memory run also shows that the two
    // kinds of source merge.
    corvid::test::WriteRaw(folder_.Path() / "Sheetforge.ini", "[a]\ny=2\n");
    ASSERT_TRUE(ini_.Load(folder_.File(L"Sheetforge.ini")));
    EXPECT_EQ(ini_.GetInt(L"a", L"x", 0), 1);
    EXPECT_EQ(ini_.GetInt(L"a", L"y", 0), 2);
}

TEST_P(IniText, NamesAreCaseSensitive)
{
    Load("[IO3]\nonlyspotscan=1\n[iO3]\nOnlySpotScan=2\n");
    EXPECT_EQ(ini_.GetInt(L"iO3", L"onlyspotscan", 0), 0);
    EXPECT_EQ(ini_.GetInt(L"IO3", L"OnlySpotScan", 0), 0);
    EXPECT_EQ(ini_.GetInt(L"IO3", L"onlyspotscan", 0), 1);
    EXPECT_EQ(ini_.GetInt(L"iO3", L"OnlySpotScan", 0), 2);
}

TEST_P(IniText, LineOfNinetyNineCharactersIsReadAndALongerOneEndsReading)
{
    // 1 + 96 + 2 characters make 99, and 1 + 97 + 2 below make 100. The CR LF after the first key
    // does not count towards the limit.
    std::string key99 = "K" + std::string(96, 'k') + "=1"; // 99 characters
    std::string key100 = "L" + std::string(97, 'l') + "=1";
    Load("[s]\n" + key99 + "\r\nA=1\n" + key100 + "\nB=1\n[t]\nC=1\n");
    EXPECT_EQ(ini_.GetInt(L"s", std::wstring(key99.begin(), key99.end() - 2), 0), 1);
    EXPECT_EQ(ini_.GetInt(L"s", L"A", 0), 1);
    // The line that is too long is itself dropped, and so is all that follows, even the new
    // section [t].
    EXPECT_EQ(ini_.GetInt(L"s", std::wstring(key100.begin(), key100.end() - 2), 0), 0);
    EXPECT_EQ(ini_.GetInt(L"s", L"B", 0), 0);
    EXPECT_EQ(ini_.GetInt(L"t", L"C", 0), 0);
}

TEST_P(IniText, LastLineWithoutLineEndIsRead)
{
    Load("[s]\nA=7");
    EXPECT_EQ(ini_.GetInt(L"s", L"A", 0), 7);
}

TEST_P(IniText, EachByteBecomesTheCharacterOfTheSameCode)
{
    // 0xE9 and 0xFF alone are not valid UTF-8; they are taken as U+00E9 and U+00FF.
    Load("[s\xe9]\nk\xff=3\n");
    EXPECT_EQ(ini_.GetInt(L"s\u00e9", L"k\u00ff", 0), 3);
}

TEST_P(IniText, HeaderWithoutClosingBracketRaisesAndKeepsWhatWasRead)
{
    try {
        // Reading stops at the header on the third line: x is already stored by then, and y is
        // never reached.
        Load("[a]\nx=1\n[iO3\ny=2\n");
        ADD_FAILURE() << "broken header accepted";
    } catch (const traced::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ini file broken.");
        EXPECT_FALSE(e.frames().empty());
    }
    EXPECT_EQ(ini_.GetInt(L"a", L"x", 0), 1);
    EXPECT_EQ(ini_.GetInt(L"iO3", L"y", 0), 0);
}

TEST_F(IniFile, MissingFileLoadsNothingAndAnswersTrue)
{
    // A missing file is no error, so a true result does not tell that anything was read.
    EXPECT_TRUE(ini_.Load(folder_.File(L"missing.ini")));
    EXPECT_EQ(ini_.GetInt(L"iO3", L"OnlySpotScan", 0), 0);
    EXPECT_EQ(ini_.GetInt(L"iO3", L"OnlySpotScan", -17), -17);
}

TEST_F(IniFile, FileInAFolderOutsideTheCodePageIsRead)
{
    // Written through the file system's own path, read through the wide one.
    const std::filesystem::path folder =
        folder_.Path() / std::filesystem::path(u8"d\u00e9p\u00f4t-\u65e5\u672c");
    std::filesystem::create_directory(folder);
    corvid::test::WriteRaw(folder / "Debug.ini", "[iO3]\r\nOnlySpotScan=1\r\n");
    ASSERT_TRUE(ini_.Load(folder_.File(L"d\u00e9p\u00f4t-\u65e5\u672c") +
                          platform::PathSeparator() + L"Debug.ini"));
    EXPECT_EQ(ini_.GetInt(L"iO3", L"OnlySpotScan", 0), 1);
}

// The reading itself is corvid::ToInt's; here only that its errors reach the
// caller untraced.
TEST_P(IniText, ValueWithoutDigitsOrOutOfRangeRaisesTheStandardErrors)
{
    // The two numbers lie one beyond either end of the int range. "Empty=" does store a key, so
    // its empty value raises instead of giving the default.
    Load("[iO3]\nOnlySpotScan=yes\nEmpty=\nBig=2147483648\nSmall=-2147483649\n");
    for (const wchar_t* key : {L"OnlySpotScan", L"Empty"}) {
        try {
            ini_.GetInt(L"iO3", key, 0);
            ADD_FAILURE() << "converted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid stoi argument");
            EXPECT_EQ(traced::TraceOf(e), nullptr);
        }
    }
    for (const wchar_t* key : {L"Big", L"Small"}) {
        try {
            ini_.GetInt(L"iO3", key, 0);
            ADD_FAILURE() << "converted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stoi argument out of range");
            EXPECT_EQ(traced::TraceOf(e), nullptr);
        }
    }
}

} // namespace
