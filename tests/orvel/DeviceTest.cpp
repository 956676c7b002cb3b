#include "orvel/Device.h"

#include "FakeIoLibrary.h"
#include "orvel/Controller.h"
#include "orvel/Status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace ORVEL;
using orveltest::FakeIoLibrary;
using orveltest::WordReply;

// Code 0x0C, group 0x01, payload length 2 in four bytes with the low byte first, then the text OK:
// ten bytes in all, the size of the first read in these tests.
const Bytes kOkCalibration = {0x00, 0x43, 0x0C, 0x01, 0x02, 0x00, 0x00, 0x00, 0x4F, 0x4B};

// The context arrives untyped and must be the address of a vector of int, as SetUp registers it.
void Record(void* events, std::int32_t event)
{
    static_cast<std::vector<int>*>(events)->push_back(event);
}

// A device opened on the fake, its events collected through a controller.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sharing the clock makes each fake read cost readMs of the time the device measures.
        fake.clock = &time.clock;
        ASSERT_TRUE(agent.SetTable(&fake.Table()));
        controller.RegisterCallback(&Record, &events);
        ASSERT_EQ(device.Open(7), 0);
    }

    int Calibrate(Bytes& reply)
    {
        return device.Exchange(CommandBuilder().Calibrate(), 5, 5, kWordReplySize, reply);
    }

    orveltest::ManualClockScope time;
    FakeIoLibrary fake;
    Common::IoServiceAgent agent;
    Controller controller;
    Device device{&agent, &controller};
    std::vector<int> events;
};

// Open is refused when already open, without an agent and for id 0. The library's refusal 12
// becomes 100012 and leaves the device closed, so the Close after it never reaches the library and
// closes counts just the one good call.
TEST_F(DeviceTest, OpenAndCloseNeedTheirPreconditions)
{
    EXPECT_EQ(device.Open(7), 6); // already open
    Device unbound(nullptr, &controller);
    EXPECT_EQ(unbound.Open(7), 6);
    Device other(&agent, &controller);
    EXPECT_EQ(other.Open(0), 6);
    fake.openStatus = 12;
    EXPECT_EQ(other.Open(8), 100012);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.Close(), 6);
    EXPECT_EQ(device.Close(), 0);
    EXPECT_EQ(fake.closes, 1);
    Bytes reply;
    EXPECT_EQ(Calibrate(reply), 6);
}

TEST_F(DeviceTest, ExchangeWritesReadsAndAcknowledges)
{
    fake.Send(kOkCalibration);
    Bytes reply;
    ASSERT_EQ(Calibrate(reply), 0);
    EXPECT_EQ(reply, kOkCalibration);
    ASSERT_EQ(fake.writes.size(), 2u);
    EXPECT_EQ(fake.writes[0], CommandBuilder().Calibrate());
    EXPECT_EQ(fake.writes[1], Bytes{0xFF});
    // The library is told to ignore event notifications for the exchange, then to resume them.
    EXPECT_EQ(fake.ignoreCalls, (std::vector<int>{1, 0}));
    EXPECT_EQ(fake.readTimeouts.front(), 5u);
}

TEST_F(DeviceTest, EventBytesAheadOfTheReplyAreDeliveredInOrder)
{
    fake.Send({0xC1, 0xC3});
    fake.Send(kOkCalibration);
    Bytes reply;
    ASSERT_EQ(Calibrate(reply), 0);
    EXPECT_EQ(reply, kOkCalibration);
    EXPECT_EQ(events, (std::vector<int>{0xC1, 0xC3}));
    // The first read took ten bytes, the second the two the events displaced.
    EXPECT_EQ(fake.readCounts, (std::vector<std::uint32_t>{10, 2}));
}

TEST_F(DeviceTest, AReadOfOnlyEventBytesReadsOnUntilTheReplyBegins)
{
    fake.Send(Bytes(10, 0xC2));
    // The second read takes this event byte and nine reply bytes, so a third fetches the last one.
    fake.Send({0xA0});
    fake.Send(kOkCalibration);
    Bytes reply;
    ASSERT_EQ(Calibrate(reply), 0);
    EXPECT_EQ(reply, kOkCalibration);
    EXPECT_EQ(events.size(), 11u);
    EXPECT_EQ(events.back(), 0xA0);
}

TEST_F(DeviceTest, EventBytesWithoutReplyTimeOutIn5)
{
    // Each read of event bytes takes 1.2 s: one whole second off the time
    // left each time.
    fake.readMs = 1200;
    for (int i = 0; i < 40; ++i)
        fake.Send(Bytes(10, 0xC2));
    Bytes reply;
    EXPECT_EQ(Calibrate(reply), 100005);
    EXPECT_EQ(fake.readTimeouts, (std::vector<std::uint32_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(fake.writes.back(), Bytes{0xFE});
}

TEST_F(DeviceTest, ReadsOfUnderASecondDoNotUseUpTheTimeOut)
{
    // 12 s of event bytes in reads of 0.4 s, then the reply.
    fake.readMs = 400;
    for (int i = 0; i < 30; ++i)
        fake.Send(Bytes(10, 0xC2));
    fake.Send(kOkCalibration);
    Bytes reply;
    ASSERT_EQ(Calibrate(reply), 0);
    EXPECT_EQ(reply, kOkCalibration);
    EXPECT_EQ(events.size(), 300u);
    EXPECT_EQ(fake.readTimeouts, std::vector<std::uint32_t>(31, 5));
}

TEST_F(DeviceTest, ALibraryThatNeverStopsSendingEndsBeyondTheLongExchange)
{
    fake.readMs = 400;
    for (int i = 0; i < 600; ++i) // 240 s of event bytes
        fake.Send(Bytes(10, 0xC2));
    const std::uint64_t start = time.clock.NowMs();
    Bytes reply;
    EXPECT_EQ(Calibrate(reply), 100005);
    const std::uint64_t took = time.clock.NowMs() - start;
    EXPECT_GE(took, Device::kReplyLimitMs);
    EXPECT_LT(took, Device::kReplyLimitMs + 1000);
    EXPECT_GT(Device::kReplyLimitMs, Device::kLongExchangeMs);
    // The gate held back the event bytes once the exchange grew long.
    EXPECT_FALSE(device.EventsEnabled());
}

TEST_F(DeviceTest, TimeOutsShrinkWithTheTimeSpent)
{
    fake.readMs = 1500;
    fake.Send(Bytes(10, 0xC2));
    fake.Send(Bytes(10, 0xC2));
    fake.Send(kOkCalibration);
    Bytes reply;
    ASSERT_EQ(Calibrate(reply), 0);
    EXPECT_EQ(fake.readTimeouts, (std::vector<std::uint32_t>{5, 4, 3}));
}

TEST_F(DeviceTest, ShortAndFailedReads)
{
    struct Case {
        const char* name;
        std::deque<OrvelIoStatus> statuses;
        Bytes stream;
        int result;
    };
    const Case cases[] = {
        // What a read left unfilled at its time-out is not taken as received.
        {"no reply at all", {}, {}, 100100},
        {"reply cut short after its header",
         {},
         {0x00, 0x43, 0x0C, 0x01, 0x02, 0x00, 0x00, 0x00},
         100100},
        {"read fails", {4}, kOkCalibration, 100004},
        {"read of the rest fails", {0, 9}, {0xC1, 0x00, 0x43, 0x0C}, 100009},
        {"rest stays short", {}, {0xC1, 0x00, 0x43, 0x0C, 0x01, 0x02}, 100003},
        {"event chunk fails", {0, 2}, Bytes(10, 0xC1), 100002},
    };
    for (const auto& c : cases) {
        FakeIoLibrary fake2;
        fake2.readStatuses = c.statuses;
        fake2.Send(c.stream);
        Common::IoServiceAgent agent2;
        agent2.SetTable(&fake2.Table());
        Device device2(&agent2, nullptr);
        ASSERT_EQ(device2.Open(3), 0);
        Bytes reply;
        EXPECT_EQ(device2.Exchange(CommandBuilder().Calibrate(), 5, 5, kWordReplySize, reply),
                  c.result)
            << c.name;
        EXPECT_EQ(fake2.writes.back(),
                  Bytes{static_cast<std::uint8_t>(c.result == 0 ? 0xFF : 0xFE)})
            << c.name;
    }
}

TEST_F(DeviceTest, AReplyBehindEventChunksIsCompletedByOneMoreRead)
{
    // Ten event bytes, then a chunk of one more event byte and nine reply
    // bytes: the reply's last byte is read on its own.
    fake.Send(Bytes(10, 0xC1));
    fake.Send({0xC1, 0x00, 0x43, 0x0C, 0x01, 0x02, 0x00, 0x00, 0x00, 0x4F});
    fake.Send({0x4B});
    Bytes reply;
    EXPECT_EQ(Calibrate(reply), 0);
    EXPECT_EQ(reply, kOkCalibration);
    EXPECT_EQ(events.size(), 11u);
    EXPECT_EQ(fake.readCounts, (std::vector<std::uint32_t>{10, 10, 1}));
}

TEST_F(DeviceTest, WriteFailureStillAcknowledgesAndSkipsTheRead)
{
    fake.writeStatuses = {11};
    Bytes reply;
    EXPECT_EQ(Calibrate(reply), 100011);
    EXPECT_TRUE(fake.readCounts.empty());
    EXPECT_EQ(fake.writes.back(), Bytes{0xFE});
    // A failing acknowledgement fails an otherwise good exchange.
    fake.Send(kOkCalibration);
    // The command's write takes the 0 and the acknowledgement takes the 13.
    fake.writeStatuses = {0, 13};
    EXPECT_EQ(Calibrate(reply), 100013);
}

TEST_F(DeviceTest, ALongExchangeHoldsBackEventsFor500Ms)
{
    fake.readMs = 181000;
    fake.Send(kOkCalibration);
    Bytes reply;
    ASSERT_EQ(Calibrate(reply), 0);
    EXPECT_FALSE(device.EventsEnabled());
    // At 200 ms the event is dropped, not kept for later. At 600 ms the 500 ms are over, so 0xC3
    // alone arrives.
    time.clock.Advance(200);
    fake.RaiseEvent(0xC1);
    EXPECT_TRUE(events.empty());
    time.clock.Advance(400);
    fake.RaiseEvent(0xC3);
    EXPECT_EQ(events, std::vector<int>{0xC3});
    EXPECT_TRUE(device.EventsEnabled());
}

TEST_F(DeviceTest, EventsOfTheLibraryReachTheController)
{
    fake.RaiseEvent(0xA0);
    EXPECT_EQ(events, std::vector<int>{0xA0});
}

} // namespace

namespace {

// Holds the thread that delivers the first event byte until released.
struct EventLatch {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
    int requests = 0; // request frames written

    static void OnEvent(void* self, std::int32_t)
    {
        auto& latch = *static_cast<EventLatch*>(self);
        std::unique_lock<std::mutex> hold(latch.mutex);
        if (latch.inside)
            return;
        latch.inside = true;
        latch.changed.notify_all();
        latch.changed.wait(hold, [&] { return latch.released; });
    }
};

} // namespace

// One thread's exchange is held where it hands an event byte found ahead of
// its reply to the controller; a second thread's exchange on the device
// must not send its request before the first has its reply and has
// acknowledged it.
TEST_F(DeviceTest, AnExchangeWaitsForTheOneUnderWay)
{
    EventLatch latch;
    controller.RegisterCallback(&EventLatch::OnEvent, &latch);
    fake.clock = nullptr; // the clock is not the test's to move here
    fake.responder = [](const Bytes& request) {
        Bytes stream = request[2] == 0x0C ? Bytes{0xC1} : Bytes{};
        const Bytes reply = WordReply(request[2], "OK");
        stream.insert(stream.end(), reply.begin(), reply.end());
        return stream;
    };
    fake.onWrite = [&](const Bytes& written) {
        std::lock_guard<std::mutex> hold(latch.mutex);
        if (written.size() > 1)
            ++latch.requests;
        latch.changed.notify_all();
    };
    Bytes calibrated;
    Bytes measured;
    std::thread first([&] { EXPECT_EQ(Calibrate(calibrated), 0); });
    {
        std::unique_lock<std::mutex> hold(latch.mutex);
        latch.changed.wait(hold, [&] { return latch.inside; });
    }
    std::thread second([&] {
        EXPECT_EQ(device.Exchange(CommandBuilder().Measure(), 5, 5, kWordReplySize, measured), 0);
    });
    {
        // A request written now would be a fault; a correct device writes
        // none however long this waits.
        std::unique_lock<std::mutex> hold(latch.mutex);
        EXPECT_FALSE(latch.changed.wait_for(hold, std::chrono::milliseconds(300),
                                            [&] { return latch.requests > 1; }));
        latch.released = true;
        latch.changed.notify_all();
    }
    first.join();
    second.join();
    EXPECT_EQ(calibrated, WordReply(0x0C, "OK"));
    EXPECT_EQ(measured, WordReply(0x01, "OK"));
    EXPECT_EQ(fake.writes,
              (std::vector<Bytes>{
                  CommandBuilder().Calibrate(), {0xFF}, CommandBuilder().Measure(), {0xFF}}));
}
