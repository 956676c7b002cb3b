/*
 * Checks the agent between the SDK and the library's function table: it refuses a missing table,
 * and it cuts long writes into blocks that end at the first failing one.
 */
#include "orvel/Common/IoServiceAgent.h"

#include "FakeIoLibrary.h"

#include <gtest/gtest.h>

namespace {

using ORVEL::Bytes;

TEST(IoServiceAgent, RefusesAnEmptyTable)
{
    ORVEL::Common::IoServiceAgent agent;
    EXPECT_FALSE(agent.SetTable(nullptr));
    // Without a table the call answers 100 instead of reaching a library.
    EXPECT_EQ(agent.Init(0), 100);
}

TEST(IoServiceAgent, WritesInBlocksOfAtMost512Bytes)
{
    struct Case {
        std::size_t count;
        std::deque<OrvelIoStatus> statuses;
        std::vector<std::size_t> blocks;
        OrvelIoStatus result;
    };
    // 1200 bytes make 512 + 512 + 176, and 1024 leave no empty third block. A failing block still
    // appears in the list, because the fake records it first. Zero bytes give 100 without any
    // write.
    const Case cases[] = {
        {1200, {}, {512, 512, 176}, 0},
        {1024, {}, {512, 512}, 0},
        {511, {}, {511}, 0},
        {1, {}, {1}, 0},
        {1200, {4}, {512}, 4},
        {1200, {0, 9}, {512, 512}, 9},
        {1200, {0, 0, 7}, {512, 512, 176}, 7},
        {0, {}, {}, 100},
    };
    for (const auto& c : cases) {
        orveltest::FakeIoLibrary fake;
        fake.writeStatuses = c.statuses;
        ORVEL::Common::IoServiceAgent agent;
        ASSERT_TRUE(agent.SetTable(&fake.Table()));
        Bytes bytes(c.count);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        EXPECT_EQ(agent.Write(1, bytes.data(), bytes.size(), 5), c.result) << c.count;
        std::vector<std::size_t> blocks;
        Bytes joined;
        for (const auto& w : fake.writes) {
            blocks.push_back(w.size());
            joined.insert(joined.end(), w.begin(), w.end());
        }
        EXPECT_EQ(blocks, c.blocks) << c.count;
        // After a failure only the blocks tried so far are there, so they are compared with the
        // same length from the start.
        EXPECT_EQ(joined, Bytes(bytes.begin(), bytes.begin() + joined.size())) << c.count;
    }
}

} // namespace
