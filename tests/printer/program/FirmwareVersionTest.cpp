/*
 * Checks how a version text and its query code become a version, a date and a result code.
 */
#include "FirmwareVersion.h"

#include <gtest/gtest.h>

namespace {

using pressbridge::ReadFirmwareVersion;

std::string WithNul(const std::string& text)
{
    // The added 0 byte counts in the length, as the "AB12K" case needs.
    return text + std::string(1, '\0');
}

// Characters 3 and 4 are the day, the fifth gives the year and the sixth the month as a hex digit.
// In "XX15KC", K is 75 + 1945 = 2020 and C is 12. "Z" stands for 2000.
TEST(FirmwareVersion, DateFromTheVersionText)
{
    const struct {
        std::string text;
        std::string version;
        std::string date;
    } cases[] = {
        {WithNul("XX15KC"), "XX15KC", "20201215"},
        {WithNul("XX01Z1"), "XX01Z1", "20000101"},
        {WithNul("AB12A9"), "AB12A9", "20100912"},
        {WithNul("AB12Ya"), "AB12Ya", "20341012"},
        {WithNul("AB31b2"), "AB31b2", "20420231"}, // above "Z": + 1944
        {WithNul("AB12KC;X"), "AB12KC;X", "20201212"},
        {WithNul("AB12K"), "AB12K", "20200012"}, // the terminator stands as month
        {WithNul("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNO", "20141500"},
    };
    for (const auto& c : cases) {
        const auto firmware = ReadFirmwareVersion(0, c.text);
        EXPECT_EQ(firmware.code, 0) << c.text;
        EXPECT_EQ(firmware.version, c.version) << c.text;
        EXPECT_EQ(firmware.date, c.date) << c.text;
    }
}

TEST(FirmwareVersion, FailedQueryOrShortTextGivesEmptyFields)
{
    auto failed = ReadFirmwareVersion(33, WithNul("XX15KC"));
    EXPECT_EQ(failed.code, 33);
    EXPECT_EQ(failed.version, "");
    EXPECT_EQ(failed.date, "");
    // Five bytes with the terminator are one too few.
    auto shortText = ReadFirmwareVersion(0, WithNul("AB12"));
    EXPECT_EQ(shortText.code, 1);
    EXPECT_EQ(shortText.version, "");
}

} // namespace
