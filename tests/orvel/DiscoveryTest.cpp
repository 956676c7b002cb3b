/*
 * Checks how a search turns the device ids reported by the library into named records for a
 * callback and into a lookup from identifier to id. The fake reports from its own thread;
 * Discovery asks for the details through the agent, and Collector stores what reaches the
 * callback. A successful search stays under way after its last report until Stop is called, so
 * another search in the same test needs a Stop in between.
 */
#include "orvel/Discovery.h"

#include "FakeIoLibrary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace ORVEL;
using orveltest::FakeDevice;
using orveltest::FakeIoLibrary;

struct Found {
    std::string name;
    Bytes identifier;
    _ORVEL_DISCOVERYDEVICEINFO* record;
    std::int32_t connectionType;
};

// The callback runs on the library's thread, so the list is guarded and the name and identifier
// are copied; the record is kept as a pointer.
struct Collector {
    std::mutex mutex;
    std::vector<Found> found;

    static void Callback(void* context, const char* name, const std::uint8_t* identifier,
                         std::uint32_t count, _ORVEL_DISCOVERYDEVICEINFO* record,
                         std::int32_t connectionType)
    {
        auto* self = static_cast<Collector*>(context);
        std::lock_guard<std::mutex> hold(self->mutex);
        self->found.push_back(
            {name, Bytes(identifier, identifier + count), record, connectionType});
    }
};

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(agent.SetTable(&fake.Table())); }

    // Joins the fake's thread before returning, so tests may read the collector without its mutex.
    // The search itself is not stopped.
    int Search()
    {
        const int status = discovery.Start(&Collector::Callback, &collector);
        fake.WaitForDiscovery();
        return status;
    }

    FakeIoLibrary fake;
    Common::IoServiceAgent agent;
    Discovery discovery{&agent};
    Collector collector;
};

// Two of the four are reported: 12 has no name and 13 no identifier. An identifier has to match in
// full, so {1, 2} finds nothing although {1, 2, 3} is known.
TEST_F(DiscoveryTest, ReportsEachNamedInstrument)
{
    fake.devices = {{11, "RM-40 A", {1, 2, 3}, 0},
                    {12, "", {4, 5}, 0},
                    {13, "RM-40 C", {}, 1},
                    {14, "RM-40 D", {9, 9}, 1}};
    ASSERT_EQ(Search(), 0);
    ASSERT_EQ(collector.found.size(), 2u);
    EXPECT_EQ(collector.found[0].name, "RM-40 A");
    EXPECT_EQ(collector.found[0].identifier, (Bytes{1, 2, 3}));
    EXPECT_EQ(*collector.found[0].record->unitIdentifier, (Bytes{1, 2, 3}));
    EXPECT_EQ(collector.found[1].connectionType, 1);
    EXPECT_EQ(discovery.FindDeviceId({1, 2, 3}), 11u);
    EXPECT_EQ(discovery.FindDeviceId({9, 9}), 14u);
    EXPECT_EQ(discovery.FindDeviceId({4, 5}), 0u); // no name: not recorded
    EXPECT_EQ(discovery.FindDeviceId({1, 2}), 0u);
}

TEST_F(DiscoveryTest, TheFirstIdOfAnIdentifierWins)
{
    fake.devices = {{21, "first", {7, 7}, 0}, {22, "second", {7, 7}, 0}};
    ASSERT_EQ(Search(), 0);
    EXPECT_EQ(collector.found.size(), 2u);
    EXPECT_NE(collector.found[0].record, collector.found[1].record);
    EXPECT_EQ(discovery.FindDeviceId({7, 7}), 21u);
}

// The fake copies what fits but gives the full length of 40, so after the 36 bytes that were
// stored the last four are zero.
TEST_F(DiscoveryTest, ALongIdentifierIsPaddedWithZeros)
{
    Bytes identifier(40, 0x5A);
    fake.devices = {{31, "wide", identifier, 0}};
    ASSERT_EQ(Search(), 0);
    Bytes expected(36, 0x5A);
    expected.resize(40, 0);
    ASSERT_EQ(collector.found.size(), 1u);
    EXPECT_EQ(collector.found[0].identifier, expected);
}

TEST_F(DiscoveryTest, OneSearchAtATimeAndANewSearchForgetsTheOld)
{
    fake.devices = {{41, "one", {1}, 0}};
    ASSERT_EQ(Search(), 0);
    EXPECT_EQ(discovery.Start(&Collector::Callback, &collector), 6);
    discovery.Stop();
    EXPECT_EQ(discovery.Start(nullptr, nullptr), 6);

    fake.devices = {{42, "two", {2}, 0}};
    ASSERT_EQ(Search(), 0);
    EXPECT_EQ(discovery.FindDeviceId({1}), 0u);
    EXPECT_EQ(discovery.FindDeviceId({2}), 42u);
    discovery.Stop();
}

// The failed start must not count as a search under way, or the next Start would give 6.
TEST_F(DiscoveryTest, ASearchTheLibraryRefusedCanBeStartedAgain)
{
    fake.devices = {{41, "one", {1}, 0}};
    fake.discoveryStatus = 9;
    EXPECT_EQ(discovery.Start(&Collector::Callback, &collector), 100009);
    fake.discoveryStatus = 0;
    EXPECT_EQ(Search(), 0);
    EXPECT_EQ(discovery.FindDeviceId({1}), 41u);
    discovery.Stop();
}

TEST_F(DiscoveryTest, NoCallbackAfterStop)
{
    fake.devices.clear();
    for (std::uint32_t id = 1; id <= 200; ++id)
        fake.devices.push_back({id, "unit", {static_cast<std::uint8_t>(id)}, 0});
    ASSERT_EQ(discovery.Start(&Collector::Callback, &collector), 0);
    discovery.Stop(); // races the library's thread
    std::size_t seen = 0;
    {
        // The lock ends with this block, before the join below: a late callback would need the
        // mutex to finish, and the join would hang.
        std::lock_guard<std::mutex> hold(collector.mutex);
        seen = collector.found.size();
    }
    fake.WaitForDiscovery();
    std::lock_guard<std::mutex> hold(collector.mutex);
    EXPECT_EQ(collector.found.size(), seen);
}

TEST_F(DiscoveryTest, StoppingWaitsForALibraryThreadThatCallsThroughTheAgent)
{
    // The library's thread asks for the name through the agent while the
    // stop waits for that thread: the stop must not hold the agent's lock.
    fake.devices = {{51, "late", {5}, 0}};
    fake.reportOnlyWhenStopped = true;
    ASSERT_EQ(discovery.Start(&Collector::Callback, &collector), 0);
    // Stop runs on another thread so that a deadlock shows as a time-out. The future's destructor
    // would wait for that thread too, so a hung test can end only through the abort.
    auto stopped = std::async(std::launch::async, [this] { discovery.Stop(); });
    if (stopped.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "Stop waits for a thread that waits for the agent";
        std::abort(); // the two threads can never finish
    }
    EXPECT_EQ(fake.reported.load(), 1);
    EXPECT_EQ(discovery.FindDeviceId({5}), 51u);
}

} // namespace
