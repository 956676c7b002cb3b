/*
 * Checks that Console::WriteLine puts out an answer and directly after it a log line with the same
 * text, with no other thread's output in between. CombinedOutput gathers both kinds of line in one
 * file, so their order can be seen; the tests split its text at line feeds and use LoggedAnswer to
 * get the message back out of a log line. The last test makes standard output fail and then writes
 * from another thread, which succeeds only if the lock was given up.
 */
#include "corvid/Console.h"
#include "corvid/Text.h"
#include "platform/Process.h"

#include "Helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <latch>
#include <map>
#include <memory>
#include <regex>
#include <streambuf>
#include <thread>
#include <vector>

namespace {

using corvid::test::CombinedOutput;
using corvid::test::TempFolder;

// The message of a log line of the answer writer, or nullopt for any other
// line.
std::optional<std::string> LoggedAnswer(const std::string& line)
{
    static const std::regex pattern(
        "([0-9]+)\t[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\t"
        "corvid::Console::WriteLine:[0-9]+\t(.*)");
    std::smatch match;
    // The first field must be this process's own id, so a line of the right shape from another
    // process does not count.
    if (!std::regex_match(line, match, pattern) ||
        match[1].str() != std::to_string(platform::ProcessId())) {
        return std::nullopt;
    }
    return match[2].str();
}

TEST(ConsoleWriteLine, WritesTheLineThenLogsItUnformatted)
{
    TempFolder folder;
    CombinedOutput output(folder.Path() / "out.txt");
    // Holds percent signs on purpose: text passed on as a format would come out changed in the
    // answer or in the log.
    corvid::Console::WriteLine("0,ScanComplete,C%3a%5cx %d %s");
    std::vector<std::string> lines = corvid::Split(output.Finish(), '\n');
    // Answer, log line, and the empty piece that Split leaves after the last line feed.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "0,ScanComplete,C%3a%5cx %d %s");
    EXPECT_EQ(LoggedAnswer(lines[1]), "0,ScanComplete,C%3a%5cx %d %s") << lines[1];
    EXPECT_EQ(lines[2], "");
}

TEST(ConsoleWriteLine, ManyThreadsAtOnceKeepEachAnswerWholeAndFollowedByItsLogLine)
{
    constexpr int kThreads = 16;
    constexpr int kLinesEach = 50;
    TempFolder folder;
    {
        CombinedOutput output(folder.Path() / "out.txt");
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &start] {
                // Holds every thread until the last one has started, so that they really compete
                // for the console.
                start.arrive_and_wait();
                for (int n = 0; n < kLinesEach; ++n) {
                    corvid::Console::WriteLine(
                        corvid::FormatString("0,ScanLineResult,%d,%d,%s", t, n,
                                             std::string(60, static_cast<char>('a' + t)).c_str()));
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        std::vector<std::string> lines = corvid::Split(output.Finish(), '\n');
        // 16 threads with 50 answers each, two lines per answer, and the empty piece at the end:
        // 1601.
        ASSERT_EQ(lines.size(), 2u * kThreads * kLinesEach + 1);

        std::map<int, int> nextOfThread;
        // Goes through the pairs of answer and log line; the bound stops before the empty last
        // piece.
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
            std::vector<std::string> fields = corvid::Split(lines[i], ',');
            ASSERT_EQ(fields.size(), 5u) << "line " << i << ": " << lines[i];
            int t = std::stoi(fields[2]);
            ASSERT_EQ(fields[4], std::string(60, 'a' + t)) << lines[i];
            // The map starts each thread's counter at 0. Threads may interleave in any way, but
            // the answers of one thread must keep their order.
            EXPECT_EQ(std::stoi(fields[3]), nextOfThread[t]++) << lines[i];
            ASSERT_EQ(LoggedAnswer(lines[i + 1]), lines[i]) << "after line " << i;
        }
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(nextOfThread[t], kLinesEach) << "thread " << t;
        }
    }
}

// A standard output that refuses every character.
class RefusingBuffer : public std::streambuf {
protected:
    // Both ways of writing report failure, which makes the stream set its badbit.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(ConsoleWriteLine, ReleasesTheLockWhenWritingRaises)
{
    TempFolder folder;
    CombinedOutput output(folder.Path() / "out.txt");
    RefusingBuffer refusing;
    std::streambuf* original = std::cout.rdbuf(&refusing);
    // A stream normally records an error silently; with this mask it throws from inside WriteLine.
    std::cout.exceptions(std::ios_base::badbit);
    EXPECT_THROW(corvid::Console::WriteLine("lost"), std::ios_base::failure);
    // The mask goes first, so that nothing below can throw. The original buffer must be back
    // before the second write and before refusing is destroyed.
    std::cout.exceptions(std::ios_base::goodbit);
    std::cout.clear();
    std::cout.rdbuf(original);

    // Another thread must get the lock; a lock left held would block it for
    // good, so wait a bounded time and leave it behind if it hangs.
    auto written = std::make_shared<std::promise<void>>();
    std::future<void> done = written->get_future();
    std::thread writer([written] {
        corvid::Console::WriteLine("after");
        written->set_value();
    });
    bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (finished) {
        writer.join();
    } else {
        // Destroying a thread that is still joinable would end the whole program.
        writer.detach();
    }
    std::string text = output.Finish();
    ASSERT_TRUE(finished) << "the console lock stayed held";
    std::vector<std::string> lines = corvid::Split(text, '\n');
    // Exactly one answer and its log line: the failed "lost" left neither in the output.
    ASSERT_EQ(lines.size(), 3u) << text;
    EXPECT_EQ(lines[0], "after");
    EXPECT_EQ(LoggedAnswer(lines[1]), "after");
}

} // namespace
