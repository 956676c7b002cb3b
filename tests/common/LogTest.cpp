/*
 * Checks the text form of DateTime and the log line that carries it. The log tests capture
 * standard error, then match the whole text against a pattern with this process's id, any
 * well-formed time, the label with its line number, and the message.
 */
#include "corvid/Log.h"
#include "corvid/DateTime.h"
#include "platform/Process.h"
#include "platform/Time.h"

#include "Helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace {

using corvid::DateTime;

TEST(DateTimeText, PadsEveryFieldToTwoDigitsAfterTheFourDigitYear)
{
    EXPECT_EQ((DateTime{2024, 3, 5, 7, 8, 9}).Text(), "2024/03/05 07:08:09");
    EXPECT_EQ((DateTime{1999, 12, 31, 23, 59, 58}).Text(), "1999/12/31 23:59:58");
}

TEST(DateTimeNow, IsTheLocalTime)
{
    // Taken first, so the year can only stay or grow, even across New Year. The month may fall
    // from 12 to 1, so it is only checked for its range.
    platform::LocalTime before = platform::NowLocal();
    DateTime now = DateTime::Now();
    EXPECT_GE(now.year, before.year);
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_LE(now.hour, 23);
}

// pid, tab, "YYYY/MM/DD hh:mm:ss", tab, label:line, tab, message.
std::regex LogLinePattern(const std::string& label, int line, const std::string& message)
{
    // Label and message enter the pattern unescaped, so callers must pass text without regex
    // special characters.
    return std::regex(std::to_string(platform::ProcessId()) +
                      "\t[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\t" + label + ":" +
                      std::to_string(line) + "\t" + message + "\n");
}

TEST(LogLine, WritesOneWholeLineOnStandardError)
{
    corvid::test::TempFolder folder;
    corvid::test::CombinedOutput output(folder.Path() / "out.txt");
    // "% d" inside the message would be a conversion if the text were used as a format.
    corvid::LogLine("CTesk1::CTesk1", 42, "load 100% done");
    std::string text = output.Finish();
    EXPECT_TRUE(std::regex_match(text, LogLinePattern("CTesk1::CTesk1", 42, "load 100% done")))
        << text;
}

TEST(LogLine, MacroLogsTheSourceLineOfTheStatement)
{
    corvid::test::TempFolder folder;
    corvid::test::CombinedOutput output(folder.Path() / "out.txt");
    // Must stay directly above the macro's line, since the expected number is this line plus one.
    int line = __LINE__ + 1;
    CORVID_LOG("main", "started");
    std::string text = output.Finish();
    EXPECT_TRUE(std::regex_match(text, LogLinePattern("main", line, "started"))) << text;
}

} // namespace
