// Building the chart description from a request and "Sheetforge.ini".
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "PrintdataTestSupport.h"
#include "corvid/Files.h"
#include "printdata/ChartDescription.h"
#include "traced/Exceptions.h"

namespace printdata {
namespace {

using test::MakeFields;

// ChartType maps a spectrometer key to a chart type, OffSet8 maps the low byte of a media kind's
// number to an amount added to it, and the last two sections map media texts to numbers. 300 is
// 0x12C with low byte 0x2C = 44, and -2 has low byte 0xFE = 254, hence those two OffSet8 keys.
const char kSettings[] = "[ChartType]\n"
                         "7=20\n"
                         "8=10\n"
                         "-3=45\n"
                         "[OffSet8]\n"
                         "1=2\n"
                         "44=3\n"
                         "254=4\n"
                         "[MediaKindID]\n"
                         "glossy=1\n"
                         "canvas=300\n"
                         "odd=-2\n"
                         "[MediaSizeID]\n"
                         "2=3\n"
                         "12=4\n";

// Each test gets its own folder with the settings above already loaded. Tests that build more than
// once with results to compare use a local description, so nothing carries over from an earlier
// build.
class ChartDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.Write("Sheetforge.ini", kSettings);
        settings_.Load(corvid::PathCombine(folder_.Wide(), L"Sheetforge.ini"));
    }

    // A GetDryingTime request: spectrometer key, device kind, media size,
    // spectrometer file, value 5, media kind.
    static Fields Request(const wchar_t* key, const wchar_t* deviceKind, const wchar_t* mediaSize,
                          const wchar_t* value5, const wchar_t* mediaKind)
    {
        return MakeFields(
            {L"GetDryingTime", key, deviceKind, mediaSize, L"i1Pro3.spd", value5, mediaKind});
    }

    int Build(const Fields& fields)
    {
        // The folder is the base under which the Spectrometer subfolder is looked for. The answer
        // is 0 or the request error 2; conversion errors and an unknown spectrometer come out as
        // exceptions.
        return description_.Build(fields, settings_, folder_.Wide());
    }

    // Reads the record by byte offset and not by member name, so a member that moved would be
    // noticed. memcpy avoids any demand on alignment.
    std::int32_t IntAt(std::size_t offset) const
    {
        std::int32_t value;
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(&description_.Record()) + offset,
                    sizeof value);
        return value;
    }

    test::ScratchFolder folder_;
    corvid::CIni settings_;
    CChartDescription description_;
};

TEST_F(ChartDescriptionTest, FillsTheRecordAtTheLibrarysOffsets)
{
    ASSERT_EQ(Build(Request(L"8", L"3", L"2", L"5", L"glossy")), 0);
    EXPECT_EQ(IntAt(0), 3);  // device kind
    EXPECT_EQ(IntAt(4), 10); // chart type of spectrometer 8
    EXPECT_EQ(IntAt(8), 8);  // spectrometer key
    EXPECT_EQ(IntAt(12), 5); // value 5
    EXPECT_EQ(IntAt(16), 2); // media size as the request has it
    EXPECT_EQ(IntAt(20), 2); // named parameters

    const Lumo1ChartDescription& record = description_.Record();
    ASSERT_NE(record.parameters, nullptr);
    const auto* mediaKind = reinterpret_cast<const unsigned char*>(record.parameters[0]);
    const auto* mediaSize = reinterpret_cast<const unsigned char*>(record.parameters[1]);
    // A parameter is a name padded with NULs to eight bytes and then a one-byte number. Media kind
    // comes first, glossy giving 1; media size "2" gives 3, although the record itself keeps the
    // 2.
    EXPECT_EQ(std::memcmp(mediaKind, "MIm2\0\0\0\0\x01", 9), 0);
    EXPECT_EQ(std::memcmp(mediaSize, "MIm3\0\0\0\0\x03", 9), 0);

    const std::wstring expectedPath =
        corvid::PathCombine(corvid::PathCombine(folder_.Wide(), L"Spectrometer"), L"i1Pro3.spd");
    ASSERT_NE(record.spectrometerPath, nullptr);
    EXPECT_EQ(std::wstring(record.spectrometerPath), expectedPath);
}

TEST_F(ChartDescriptionTest, PointersSitAtTheLibrarysOffsetsIn32BitBuilds)
{
    // The test still compiles in wider builds, where the casts below would cut the pointers, so it
    // is skipped at run time.
    if (sizeof(void*) != 4) {
        GTEST_SKIP() << "the library's layout holds for 32-bit pointers";
    }
    ASSERT_EQ(Build(Request(L"8", L"3", L"2", L"5", L"glossy")), 0);
    const Lumo1ChartDescription& record = description_.Record();
    EXPECT_EQ(static_cast<std::uint32_t>(IntAt(24)),
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.parameters)));
    EXPECT_EQ(
        static_cast<std::uint32_t>(IntAt(28)),
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(record.spectrometerPath)));
}

TEST_F(ChartDescriptionTest, MediaKindOf300IsPassedAndLookedUpAs44)
{
    // Device kinds 8 and 9 add the offset of the media kind's low byte.
    ASSERT_EQ(Build(Request(L"8", L"9", L"2", L"0", L"canvas")), 0);
    // The parameter's value is a single byte, so 300 arrives as 300 - 256 = 44, and the same 44 is
    // the key looked up in OffSet8.
    EXPECT_EQ(description_.Record().parameters[0]->value, 44);
    EXPECT_EQ(description_.Record().chartType, 10 + 3);
}

TEST_F(ChartDescriptionTest, MediaOffsetOnlyForDeviceKinds8And9)
{
    struct Case {
        const wchar_t* deviceKind;
        const wchar_t* mediaKind;
        int chartType;
    };
    // Spectrometer 8 starts from 10. Kinds 8 and 9 add 2 for glossy, 3 for canvas and 4 for odd;
    // kinds 7 and 10 leave the 10 alone even where OffSet8 has an entry.
    const Case cases[] = {
        {L"8", L"glossy", 12},  {L"9", L"glossy", 12},  {L"7", L"glossy", 10},
        {L"10", L"canvas", 10}, {L"08", L"canvas", 13}, // the number counts, not its text
        {L"8", L"odd", 14},                             // -2 has the low byte 254
    };
    for (const Case& c : cases) {
        CChartDescription description;
        ASSERT_EQ(description.Build(Request(L"8", c.deviceKind, L"2", L"0", c.mediaKind), settings_,
                                    folder_.Wide()),
                  0);
        EXPECT_EQ(description.Record().chartType, c.chartType)
            << "device kind " << testing::PrintToString(std::wstring(c.deviceKind));
    }
}

TEST_F(ChartDescriptionTest, MissingOffsetAddsNothing)
{
    folder_.Write("Sheetforge.ini", "[ChartType]\n8=10\n[MediaKindID]\nm=5\n[MediaSizeID]\n2=1\n");
    // The fixture's settings were loaded before the file was replaced, so the new text is read
    // into a separate object.
    corvid::CIni settings;
    settings.Load(corvid::PathCombine(folder_.Wide(), L"Sheetforge.ini"));
    CChartDescription description;
    // Device kind 8 asks for the offset of media kind 5, but there is no OffSet8 section, so the
    // chart type stays 10.
    ASSERT_EQ(description.Build(Request(L"8", L"8", L"2", L"0", L"m"), settings, folder_.Wide()),
              0);
    EXPECT_EQ(description.Record().chartType, 10);
}

TEST_F(ChartDescriptionTest, SpectrometerKeyIsLookedUpAsItsNumber)
{
    // The settings have no key "007"; the text is read as 7 first and 7=20 is found. In the same
    // way " -3" below finds -3=45.
    ASSERT_EQ(Build(Request(L"007", L"3", L"2", L"0", L"glossy")), 0);
    EXPECT_EQ(description_.Record().chartType, 20);
    EXPECT_EQ(description_.Record().spectrometerKey, 7);

    CChartDescription negative;
    ASSERT_EQ(
        negative.Build(Request(L" -3", L"3", L"2", L"0", L"glossy"), settings_, folder_.Wide()), 0);
    EXPECT_EQ(negative.Record().chartType, 45);
}

TEST_F(ChartDescriptionTest, UnknownSpectrometerRaisesWithTrace)
{
    try {
        Build(Request(L"9", L"3", L"2", L"0", L"glossy"));
        FAIL() << "no error raised";
    } catch (const std::invalid_argument& error) {
        // A malformed number raises the same exception type, so the message is what tells the two
        // apart.
        EXPECT_STREQ(error.what(), "unsupported spectrometer");
        ASSERT_NE(traced::TraceOf(error), nullptr);
        EXPECT_FALSE(traced::TraceOf(error)->frames().empty());
    }
}

TEST_F(ChartDescriptionTest, MissingFieldsOrMediaAnswerRequestError)
{
    // Media are checked before any number is read.
    EXPECT_EQ(Build(MakeFields({L"GetDryingTime"})), 2);
    // Six fields, so the media kind at the end is missing.
    EXPECT_EQ(Build(MakeFields({L"GetDryingTime", L"8", L"3", L"2", L"f", L"0"})), 2);
    // Reading any "x" as a number would throw, so the answer 2 shows that the unknown media kind
    // is found first. The next line does the same for an unknown media size.
    EXPECT_EQ(Build(Request(L"x", L"x", L"2", L"x", L"matte")), 2);
    EXPECT_EQ(Build(Request(L"x", L"x", L"5", L"x", L"glossy")), 2);
    // " 2" would read as the number 2, but the media size is looked up by its text and the space
    // makes it another key.
    EXPECT_EQ(Build(Request(L"8", L"3", L" 2", L"0", L"glossy")), 2); // keys match exactly
    EXPECT_EQ(Build(Request(L"8", L"3", L"2", L"0", L"Glossy")), 2);
}

TEST_F(ChartDescriptionTest, SpectrometerFileWithANulAnswersRequestError)
{
    // The library would open the file named by the text before the NUL.
    Fields fields = Request(L"8", L"3", L"2", L"0", L"glossy");
    fields[kSpectrometerFile] = corvid::String(std::wstring(L"i1Pro3.spd\0x", 12));
    EXPECT_EQ(Build(fields), 2);
}

TEST_F(ChartDescriptionTest, EmptySpectrometerFileHandsTheLibraryTheFolder)
{
    Fields fields = Request(L"8", L"3", L"2", L"0", L"glossy");
    fields[kSpectrometerFile] = corvid::String(std::wstring());
    ASSERT_EQ(Build(fields), 0);
    EXPECT_EQ(std::wstring(description_.Record().spectrometerPath),
              corvid::PathCombine(corvid::PathCombine(folder_.Wide(), L"Spectrometer"), L""));
}

TEST_F(ChartDescriptionTest, NumbersReadLikeTheStandardConversion)
{
    // Leading spaces are skipped and reading stops at the first character that is no digit, so "
    // 3abc" gives 3 and "-17 apples" gives -17.
    ASSERT_EQ(Build(Request(L"8", L"  3abc", L"12", L"-17 apples", L"glossy")), 0);
    EXPECT_EQ(description_.Record().deviceKind, 3);
    EXPECT_EQ(description_.Record().value5, -17);
    EXPECT_EQ(description_.Record().mediaSize, 12);
    EXPECT_EQ(description_.Record().parameters[1]->value, 4);
}

TEST_F(ChartDescriptionTest, MalformedNumbersRaiseTheConversionErrors)
{
    struct Case {
        Fields fields;
        const char* message;
        bool outOfRange;
    };
    // Text without digits is invalid, be it a word, nothing or a lone sign; 2147483648 is one more
    // than a 32-bit int holds.
    const Case cases[] = {
        {Request(L"8", L"three", L"2", L"0", L"glossy"), "invalid stoi argument", false},
        {Request(L"", L"3", L"2", L"0", L"glossy"), "invalid stoi argument", false},
        {Request(L"8", L"3", L"2", L"+", L"glossy"), "invalid stoi argument", false},
        {Request(L"8", L"2147483648", L"2", L"0", L"glossy"), "stoi argument out of range", true},
        {Request(L"8", L"3", L"2", L"-99999999999", L"glossy"), "stoi argument out of range", true},
    };
    for (const Case& c : cases) {
        CChartDescription description;
        try {
            description.Build(c.fields, settings_, folder_.Wide());
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::out_of_range& error) {
            EXPECT_TRUE(c.outOfRange);
            EXPECT_STREQ(error.what(), c.message);
        } catch (const std::invalid_argument& error) {
            EXPECT_FALSE(c.outOfRange);
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
} // namespace printdata
