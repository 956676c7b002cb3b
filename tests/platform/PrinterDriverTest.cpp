/*
 * Checks how a driver's library name and filter program are read from PPD text, and that an
 * unknown printer yields no driver.
 */
#include "platform/PrinterDriver.h"

#include <gtest/gtest.h>

namespace {

// The decoys around the real entry are a longer keyword that begins with the same letters and the
// same keyword with an option; the real line ends in CR LF, which must not reach the value.
const char* const kPpd = "*PPD-Adobe: \"4.3\"\n"
                         "*KWAPIB6Namex86Extra: \"WRONG.DLL\"\n"
                         "*KWAPIB6Name: \"KWAPI.DLL\"\r\n"
                         "*KWAPIB6Name Option: \"ALSO-WRONG.DLL\"\n"
                         "*cupsFilter: \"application/vnd.cups-raw 0 /opt/b6/filter/passthrough\"\n"
                         "*ModelName: Sim B6\n";

TEST(PpdKeywords, MainKeywordsOnly)
{
    EXPECT_EQ(platform::PpdKeywordValue(kPpd, "KWAPIB6Name"), "KWAPI.DLL");
    EXPECT_EQ(platform::PpdKeywordValue(kPpd, "KWAPIB6Namex86"), "");
    EXPECT_EQ(platform::PpdKeywordValue(kPpd, "ModelName"), "Sim B6");
    EXPECT_EQ(platform::PpdKeywordValue("", "KWAPIB6Name"), "");
}

TEST(PpdKeywords, FilterProgramIsTheDriverPath)
{
    EXPECT_EQ(platform::PpdFilterProgram(kPpd), "/opt/b6/filter/passthrough");
    // The program is the last word of the value, however many come before it, and the cupsFilter2
    // line wins over the cupsFilter line after it.
    EXPECT_EQ(platform::PpdFilterProgram("*cupsFilter2: \"application/vnd.cups-raw "
                                         "printer/b6 0 b6filter\"\n*cupsFilter: \"a 0 other\"\n"),
              "b6filter");
    EXPECT_EQ(platform::PpdFilterProgram("*ModelName: x\n"), "");
}

// The system's own drivers know no such printer; neither way gives a path.
TEST(SystemPrinterDrivers, UnknownPrinterHasNoDriver)
{
    auto& drivers = platform::SystemPrinterDrivers();
    EXPECT_EQ(drivers.OpenDriverData("No Such Printer 7f3a"), nullptr);
    EXPECT_EQ(drivers.CreateDeviceContext("No Such Printer 7f3a"), nullptr);
}

} // namespace
