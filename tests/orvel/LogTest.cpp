#include "orvel/Log.h"

#include "Helpers.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OrvelLog, LineFormat)
{
    // Date and time parts are padded to two digits and milliseconds to three, so 45 becomes 045;
    // the two numbers after them are not padded.
    const platform::LocalTime time{2024, 3, 5, 9, 7, 2};
    EXPECT_EQ(ORVEL::Log::FormatLine(time, 45, 412, 77, "Enter: Controller::Open"),
              "[2024/03/05][09:07:02.045][412][77]Enter: Controller::Open\n");
}

TEST(OrvelLog, WritesNothingWithoutItsFolder)
{
    corvid::test::TempFolder temp;
    const std::wstring folder = temp.File(L"ORVELLog");
    ORVEL::Log log(folder);
    EXPECT_FALSE(log.Write("Enter: Controller::Open"));
    EXPECT_TRUE(temp.Names().empty());
}

// The bytes are taken as they are stored, so the line ends can be compared too.
std::string ReadAll(const std::wstring& path)
{
    const std::vector<unsigned char> bytes = corvid::test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(OrvelLog, AppendsOneLinePerMessageWhileTheFolderExists)
{
    corvid::test::TempFolder temp;
    ORVEL::Log log(temp.Wide());
    ASSERT_TRUE(log.Write("Enter: Controller::Open"));
    ASSERT_TRUE(log.Write("Leave: Controller::Open : 0"));
    const std::string text = ReadAll(temp.File(ORVEL::Log::kFileName));
#if defined(_WIN32)
    // FormatLine ends with a bare newline, but the file on Windows holds a carriage return before
    // it.
    const std::string end = "\r\n";
#else
    const std::string end = "\n";
#endif
    const std::regex line(R"(\[\d{4}/\d\d/\d\d\]\[\d\d:\d\d:\d\d\.\d{3}\]\[\d+\]\[\d+\])");
    const auto first = text.find(end);
    ASSERT_NE(first, std::string::npos);
    EXPECT_TRUE(std::regex_search(text.substr(0, first), line)) << text;
    EXPECT_NE(text.find("]Enter: Controller::Open" + end), std::string::npos) << text;
    const std::string last = "]Leave: Controller::Open : 0" + end;
    // The subtraction below is unsigned and would wrap for a shorter text.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(OrvelLog, LinesFromManyThreadsStayWhole)
{
    corvid::test::TempFolder temp;
    ORVEL::Log log(temp.Wide());
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 25; ++i)
                log.Write("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto& thread : threads)
        thread.join();
    const std::string text = ReadAll(temp.File(ORVEL::Log::kFileName));
    const std::regex whole(R"(^\[[^\]]+\]\[[^\]]+\]\[\d+\]\[\d+\]thread \d line \d+\r?$)");
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_TRUE(std::regex_match(text.substr(at, end - at), whole))
            << text.substr(at, end - at);
        ++lines;
        at = end + 1;
    }
    EXPECT_EQ(lines, 100u);
}

} // namespace
