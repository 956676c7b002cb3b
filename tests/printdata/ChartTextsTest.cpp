// The chart texts block filled from a CreateChart request.
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "PrintdataTestSupport.h"
#include "printdata/ChartTexts.h"
#include "traced/Exceptions.h"

namespace printdata {
namespace {

using test::MakeFields;

// Builds the 13 fields of a request, with the chart texts in 8 to 12. The empty field 8 only holds
// the place that firstText fills below, so a test can vary that text alone.
Fields CreateChart(const wchar_t* deviceKind, const wchar_t* spectrometerFile,
                   const std::wstring& firstText = L"Title")
{
    Fields fields = MakeFields({L"CreateChart", L"8", deviceKind, L"1", spectrometerFile, L"0",
                                L"1", L"/out", L"", L"Line 1", L"Line 2", L"Line 3", L"Line 4"});
    fields[kFirstChartText] = corvid::String(firstText);
    return fields;
}

// Looks at all bytes of the slot, because a slot with just its first byte cleared would still hand
// old text to the library.
bool SlotIsEmpty(const Lumo1ChartTexts& block, std::size_t slot)
{
    for (const char byte : block.slots[slot]) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

TEST(ChartTexts, FieldsEightToTwelveFillSlotsZeroToFour)
{
    CChartTexts texts;
    texts.Fill(CreateChart(L"3", L"i1Pro3.spd"));
    const Lumo1ChartTexts& block = texts.Block();
    EXPECT_STREQ(block.slots[0], "Title");
    EXPECT_STREQ(block.slots[1], "Line 1");
    EXPECT_STREQ(block.slots[4], "Line 4");
    for (std::size_t slot = 5; slot < kLumo1TextSlots; ++slot) {
        EXPECT_TRUE(SlotIsEmpty(block, slot)) << "slot " << slot;
    }
}

TEST(ChartTexts, SixtyFourBytesFitAndSixtyFiveDoNot)
{
    CChartTexts fits;
    fits.Fill(CreateChart(L"3", L"f", std::wstring(64, L'x')));
    // A slot has 65 bytes, so 64 characters leave exactly one for the closing NUL.
    EXPECT_EQ(std::string(fits.Block().slots[0]), std::string(64, 'x'));

    CChartTexts tooLong;
    try {
        tooLong.Fill(CreateChart(L"3", L"f", std::wstring(65, L'x')));
        FAIL() << "no error raised";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Buffer size error.");
        EXPECT_NE(traced::TraceOf(error), nullptr);
    }
    // The length is checked before anything is stored, so the slot stays blank after the error.
    EXPECT_TRUE(SlotIsEmpty(tooLong.Block(), 0));
}

TEST(ChartTexts, SlotThreeIsEmptiedForFileTwoOrDeviceKindEight)
{
    struct Case {
        const wchar_t* deviceKind;
        const wchar_t* spectrometerFile;
        bool emptied;
    };
    // Both values are compared as whole text here, so "08" and "02" do not count although their
    // numbers match, nor does "2.spd".
    const Case cases[] = {
        {L"8", L"i1Pro3.spd", true},   {L"3", L"2", true},   {L"8", L"2", true},
        {L"08", L"i1Pro3.spd", false}, {L"3", L"02", false}, {L"9", L"2.spd", false},
    };
    for (const Case& c : cases) {
        CChartTexts texts;
        const Fields fields = CreateChart(c.deviceKind, c.spectrometerFile);
        texts.Fill(fields);
        texts.ApplyRequestRules(fields);
        EXPECT_EQ(SlotIsEmpty(texts.Block(), 3), c.emptied)
            << testing::PrintToString(std::wstring(c.deviceKind)) << " "
            << testing::PrintToString(std::wstring(c.spectrometerFile));
        EXPECT_STREQ(texts.Block().slots[4], "Line 4");
    }
}

} // namespace
} // namespace printdata
