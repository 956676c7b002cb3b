// Values the instrument and its events depend on, seen where they take
// effect: every measurement kind's frame as the SDK writes it to the I/O
// library, and the times after which the event gate holds back and lets
// through the instrument's event bytes.
#include "orvel/Sdk.h"

#include "FakeIoLibrary.h"
#include "orvel/Device.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ORVEL;
using orveltest::FakeIoLibrary;
using orveltest::WordReply;

Bytes Float(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// 00 43 1A 13, the payload's length, the payload.
Bytes ModeFrame(const Bytes& payload)
{
    const auto n = static_cast<std::uint32_t>(payload.size());
    return Join(
        {{0x00, 0x43, 0x1A, 0x13, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)},
         payload});
}

struct Found {
    _ORVEL_DISCOVERYDEVICEINFO* record = nullptr;
    static void Callback(void* context, const char*, const std::uint8_t*, std::uint32_t,
                         _ORVEL_DISCOVERYDEVICEINFO* record, std::int32_t)
    {
        static_cast<Found*>(context)->record = record;
    }
};

TEST(WireValues, EveryMeasurementKindAsWritten)
{
    orveltest::ManualClockScope time;
    FakeIoLibrary fake;
    fake.devices = {{5, "RM-40", {0xAB}, 0}};
    fake.responder = [](const Bytes& request) { return WordReply(request[2], "OK"); };
    ControllerHandle controller = nullptr;
    ASSERT_EQ(Initialize(&controller, &fake.Table(), 0), 0);
    Found found;
    ASSERT_EQ(StartSearchDevice(controller, &Found::Callback, &found), 0);
    fake.WaitForDiscovery();
    ASSERT_EQ(StopSearchDevice(controller), 0);
    DeviceHandle device = nullptr;
    ASSERT_EQ(Open(controller, found.record, 1, &device), 0);

    // Every field at a value each kind may send, none at its default.
    MeasurementModeSettings s{};
    s.optionA = 1;
    s.optionB = 2;
    s.optionC = 17;
    s.optionD = 10;
    s.optionE = 3;
    s.optionF = 1.5;
    s.optionG = 4;
    s.count = 2;
    s.optionH = 80;
    s.optionJ = 1;
    const double colours[2][3] = {{44.7, 64.7, 7.6}, {-0.5, 12.25, 93.0}};
    std::memcpy(s.referenceColours, colours, sizeof colours);
    s.lineNumber = 258;

    // The items as the instrument reads them: type, length, value.
    const Bytes a = {0x02, 1, 2}, b = {0x04, 1, 2}, c = {0x05, 1, 17}, d = {0x06, 1, 10},
                e = {0x07, 1, 3}, g = {0x09, 1, 4}, count = {0x0A, 1, 2}, h = {0x0B, 1, 80},
                j = {0x0D, 1, 1}, line = {0x0F, 2, 0x02, 0x01};
    const Bytes f = Join({{0x08, 4}, Float(15.0f)});
    const Bytes refs = Join({{0x0E, 24},
                             Float(4470.0f),
                             Float(6470.0f),
                             Float(760.0f),
                             Float(-50.0f),
                             Float(1225.0f),
                             Float(9300.0f)});
    const struct {
        std::int32_t kind;
        Bytes payload;
    } kinds[] = {
        {1, Join({{0x01, 1, 1}, a, b, c, d})},
        {2, Join({{0x01, 1, 2}, a, b, c, d, e, f})},
        {3, Join({{0x01, 1, 2}, a, g, h})},
        {4, Join({{0x01, 1, 5}, a, b, c, d, count, j, refs, line})},
        {5, Join({{0x01, 1, 3}, a, g, count, h})},
        {6, {0x01, 1, 4}},
        {7, Join({{0x01, 1, 3}, a, b, c, d, e, f, count, j, refs, line})},
    };
    for (const auto& k : kinds) {
        fake.writes.clear();
        s.kind = k.kind;
        EXPECT_EQ(SetColorMeasurementMode(controller, device, s), 0) << "kind " << k.kind;
        ASSERT_EQ(fake.Requests().size(), 1u) << "kind " << k.kind;
        EXPECT_EQ(fake.Requests()[0], ModeFrame(k.payload)) << "kind " << k.kind;
    }
    EXPECT_EQ(Close(controller, device), 0);
    EXPECT_EQ(Finalize(controller), 0);
}

void Record(void* events, std::int32_t event)
{
    static_cast<std::vector<int>*>(events)->push_back(event);
}

TEST(WireValues, EventsAfterLongAndShortExchanges)
{
    const struct {
        std::uint64_t exchangeMs; // how long the reply took to come
        std::uint64_t laterMs;    // when the event byte came after the exchange
        bool delivered;
    } cases[] = {
        {179999, 0, true}, // not a long exchange: events stay enabled
        {180000, 499, false},
        {180000, 500, true},
        {250000, 499, false},
    };
    for (const auto& c : cases) {
        orveltest::ManualClockScope time;
        FakeIoLibrary fake;
        fake.clock = &time.clock;
        Common::IoServiceAgent agent;
        ASSERT_TRUE(agent.SetTable(&fake.Table()));
        Controller controller;
        std::vector<int> events;
        controller.RegisterCallback(&Record, &events);
        Device device(&agent, &controller);
        ASSERT_EQ(device.Open(7), 0);
        fake.readMs = c.exchangeMs;
        fake.Send(WordReply(0x0C, "OK"));
        Bytes reply;
        ASSERT_EQ(device.Exchange(CommandBuilder().Calibrate(), 5, 5, kWordReplySize, reply), 0);
        time.clock.Advance(c.laterMs);
        fake.RaiseEvent(0xC1);
        EXPECT_EQ(events, c.delivered ? std::vector<int>{0xC1} : std::vector<int>{})
            << c.exchangeMs << " ms, then " << c.laterMs << " ms";
        EXPECT_EQ(device.Close(), 0);
    }
}

} // namespace
