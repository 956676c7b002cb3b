/*
 * Calls the library's public functions against a fake IO library and checks the statuses they
 * return, the handles they hand out and the requests they send. The fixture starts a controller,
 * lets a search deliver one instrument record and stops the search; tests pass that record to Open
 * and the resulting device to the other calls. Replies come from a responder set on the fake,
 * which turns a request into the bytes to be read next. A test that opens a device closes it
 * before the fixture finalises the controller.
 */
#include "orvel/Sdk.h"

#include "FakeIoLibrary.h"
#include "orvel/Status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace ORVEL;
using orveltest::FakeIoLibrary;
using orveltest::Reply;
using orveltest::WordReply;

struct Found {
    _ORVEL_DISCOVERYDEVICEINFO* record = nullptr;
    static void Callback(void* context, const char*, const std::uint8_t*, std::uint32_t,
                         _ORVEL_DISCOVERYDEVICEINFO* record, std::int32_t)
    {
        static_cast<Found*>(context)->record = record;
    }
};

// An initialised controller on the fake library, with one instrument found.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.devices = {{5, "RM-40", {0xAB, 0xCD}, 0}};
        ASSERT_EQ(Initialize(&controller, &fake.Table(), 0), 0);
        ASSERT_EQ(StartSearchDevice(controller, &Found::Callback, &found), 0);
        // Joins the fake's discovery thread, so the callback has written the record before it is
        // read below.
        fake.WaitForDiscovery();
        ASSERT_EQ(StopSearchDevice(controller), 0);
        ASSERT_NE(found.record, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs this even when an assertion in SetUp failed, so the controller may still
        // be null.
        if (controller != nullptr) {
            EXPECT_EQ(Finalize(controller), 0);
        }
    }

    // Answers each request with the word of its code.
    void AnswerWords(const std::string& word)
    {
        // Byte 2 of a request is its code, and the reply has to carry the same one. The word is
        // captured by value because the responder runs after this call has returned.
        fake.responder = [word](const Bytes& request) { return WordReply(request[2], word); };
    }
    DeviceHandle OpenDevice()
    {
        AnswerWords("OK");
        DeviceHandle device = nullptr;
        EXPECT_EQ(Open(controller, found.record, 1, &device), 0);
        return device;
    }

    // Members are destroyed in reverse order, so the manual clock outlives the fake library.
    orveltest::ManualClockScope time;
    FakeIoLibrary fake;
    ControllerHandle controller = nullptr;
    Found found;
};

// Bad arguments give 6, while the library's own status comes back with 100000 added, so 100
// becomes 100100. A failed start leaves the handle null and does not call the library's exit
// function.
TEST(ControllerInitialize, StatusesOfAFailedStart)
{
    FakeIoLibrary fake;
    ControllerHandle controller = nullptr;
    EXPECT_EQ(Initialize(nullptr, &fake.Table(), 0), 6);
    EXPECT_EQ(Initialize(&controller, nullptr, 0), 6);
    EXPECT_EQ(controller, nullptr);
    fake.initStatus = 100; // the library is missing
    EXPECT_EQ(Initialize(&controller, &fake.Table(), 0), 100100);
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(fake.exits, 0);
}

TEST(ControllerInitialize, OneInitialisedControllerPerProcess)
{
    FakeIoLibrary fake;
    ControllerHandle first = nullptr;
    ControllerHandle second = nullptr;
    ASSERT_EQ(Initialize(&first, &fake.Table(), 0), 0);
    EXPECT_EQ(Initialize(&second, &fake.Table(), 0), 6);
    EXPECT_EQ(Finalize(first), 0);
    EXPECT_EQ(fake.exits, 1);
    ASSERT_EQ(Initialize(&second, &fake.Table(), 0), 0);
    EXPECT_EQ(Finalize(second), 0);
}

// The controller is checked before the other arguments: Open with neither controller nor record
// gives 6, but a null record with a live controller gives 3 in OpenRefusals.
TEST(ControllerInitialize, EveryEntryPointRefusesAnEmptyHandle)
{
    DeviceStatus status{};
    MeasurementModeSettings settings{};
    EXPECT_EQ(Finalize(nullptr), 6);
    EXPECT_EQ(StartSearchDevice(nullptr, &Found::Callback, nullptr), 6);
    EXPECT_EQ(StopSearchDevice(nullptr), 6);
    EXPECT_EQ(Open(nullptr, nullptr, 1, nullptr), 6);
    EXPECT_EQ(Close(nullptr, nullptr), 6);
    EXPECT_EQ(GetStatus(nullptr, nullptr, &status), 6);
    EXPECT_EQ(ExecuteCalibration(nullptr, nullptr), 6);
    EXPECT_EQ(ExecuteColorMeasurememt(nullptr, nullptr), 6);
    EXPECT_EQ(GetColorMeasurememtResultFromCache(nullptr, nullptr, nullptr, nullptr), 6);
    EXPECT_EQ(ReleaseColorMeasurementResult(nullptr, nullptr), 6);
    EXPECT_EQ(NotifyColorMeasurementSuccessOrFailure(nullptr, nullptr, 1), 6);
    EXPECT_EQ(SetColorMeasurementMode(nullptr, nullptr, settings), 6);
    EXPECT_EQ(RegisterCallback(nullptr, nullptr, nullptr), 6);
    EXPECT_EQ(UnregisterCallback(nullptr), 6);
}

// Close takes no connection type, so the device has to remember the 2 it was opened with.
TEST_F(ControllerTest, OpenConnectsAndCloseRepeatsTheConnectionType)
{
    AnswerWords("OK");
    DeviceHandle device = nullptr;
    ASSERT_EQ(Open(controller, found.record, 2, &device), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(fake.Requests().back(), CommandBuilder().Connect(2));
    EXPECT_EQ(Close(controller, device), 0);
    EXPECT_EQ(fake.Requests().back(), CommandBuilder().Disconnect(2));
    EXPECT_EQ(fake.closes, 1);
}

TEST_F(ControllerTest, OpenRefusals)
{
    struct Case {
        const char* name;
        std::string word;
        std::int32_t connectionType;
        int status;
    };
    const Case cases[] = {
        {"refused", "NG", 1, 7},
        {"timed out", "TO", 1, 8},
        {"connection type 3", "OK", 3, 3},
    };
    for (const auto& c : cases) {
        AnswerWords(c.word);
        // Starts as a non-null value, so the null check below proves that a failed Open clears the
        // caller's handle.
        DeviceHandle device = reinterpret_cast<DeviceHandle>(&fake);
        // The fake's totals run on from case to case, hence the differences. Even connection type
        // 3 opens and closes the library handle once.
        const int opensBefore = fake.opens;
        const int closesBefore = fake.closes;
        EXPECT_EQ(Open(controller, found.record, c.connectionType, &device), c.status) << c.name;
        EXPECT_EQ(device, nullptr) << c.name;
        EXPECT_EQ(fake.opens - opensBefore, 1) << c.name;
        EXPECT_EQ(fake.closes - closesBefore, 1) << c.name; // the handle is never left open
    }
    DeviceHandle device = nullptr;
    EXPECT_EQ(Open(controller, nullptr, 1, &device), 3);
    const Bytes unknown{0x01};
    // Its identifier was never reported by a search, so the lookup fails with 6, unlike the 3 for
    // a null record.
    const _ORVEL_DISCOVERYDEVICEINFO stranger{&unknown};
    EXPECT_EQ(Open(controller, &stranger, 1, &device), 6);
    EXPECT_EQ(device, nullptr);
}

TEST_F(ControllerTest, OpenRetriesOtherWordsForTwentyFiveSeconds)
{
    int replies = 0;
    fake.responder = [&replies](const Bytes& request) {
        return WordReply(request[2], ++replies <= 2 ? "??" : "OK");
    };
    DeviceHandle device = nullptr;
    ASSERT_EQ(Open(controller, found.record, 1, &device), 0);
    EXPECT_EQ(replies, 3);
    EXPECT_EQ(time.clock.slept.load(), 2000u);
    EXPECT_EQ(Close(controller, device), 0);

    AnswerWords("BZ");
    EXPECT_EQ(Open(controller, found.record, 1, &device), 8);
    EXPECT_EQ(device, nullptr);
    EXPECT_GE(time.clock.slept.load(), 2000u + 25000u);
}

TEST_F(ControllerTest, WordRequestsAnswerZeroOnlyForOK)
{
    DeviceHandle device = OpenDevice();
    MeasurementModeSettings settings{};
    settings.kind = 6;
    EXPECT_EQ(ExecuteCalibration(controller, device), 0);
    EXPECT_EQ(fake.Requests().back(), CommandBuilder().Calibrate());
    EXPECT_EQ(ExecuteColorMeasurememt(controller, device), 0);
    EXPECT_EQ(NotifyColorMeasurementSuccessOrFailure(controller, device, 0), 0);
    EXPECT_EQ(fake.Requests().back(), CommandBuilder().Notify(0));
    EXPECT_EQ(SetColorMeasurementMode(controller, device, settings), 0);

    const std::size_t sent = fake.Requests().size();
    EXPECT_EQ(NotifyColorMeasurementSuccessOrFailure(controller, device, 2), 3);
    settings.kind = 9;
    EXPECT_EQ(SetColorMeasurementMode(controller, device, settings), 3);
    EXPECT_EQ(fake.Requests().size(), sent); // nothing sent for either

    AnswerWords("NG");
    EXPECT_EQ(ExecuteCalibration(controller, device), 6);
    fake.responder = [](const Bytes&) { return WordReply(0x33, "OK"); }; // another request's reply
    EXPECT_EQ(ExecuteColorMeasurememt(controller, device), 6);
    // With no responder nothing is queued. A read that fails by script leaves queued bytes in
    // place, and the Close below would then read them as its reply.
    fake.responder = nullptr;
    fake.readStatuses = {4};
    EXPECT_EQ(ExecuteCalibration(controller, device), 100004);
    AnswerWords("OK");
    EXPECT_EQ(Close(controller, device), 0);
}

// The payload is a run of items, each a tag, a length and that many bytes. Item 2 holds six bytes
// with the highest first: 0x80 covers bits 40 to 47 and sets bit 47, and the last byte, 0x20, sets
// bit 5.
TEST_F(ControllerTest, GetStatusDecodesTheStatusBits)
{
    DeviceHandle device = OpenDevice();
    fake.responder = [](const Bytes&) {
        Bytes payload{1, 3, 3, 0, 0, 2, 6, 0x80, 0, 0, 0, 0, 0x20,
                      3, 1, 0, 4, 1, 0, 5, 1,    0, 6, 1, 0};
        return Reply(0x0B, 0x01, payload);
    };
    DeviceStatus status{};
    ASSERT_EQ(GetStatus(controller, device, &status), 0);
    EXPECT_EQ(status.statusBits, (1ull << 47) | (1ull << 5));
    EXPECT_EQ(status.word1, 3u);
    AnswerWords("OK");
    EXPECT_EQ(Close(controller, device), 0);
}

// Builds records of 144 bytes that can be told apart: record i starts with 1 + i and holds the
// float 50 + i at offset 7, so the second has 2 and 51.0.
Bytes Records(int count)
{
    Bytes payload(static_cast<std::size_t>(count) * 144, 0);
    for (int i = 0; i < count; ++i) {
        payload[static_cast<std::size_t>(i) * 144] = static_cast<std::uint8_t>(1 + i);
        const float value = 50.0f + static_cast<float>(i);
        std::memcpy(&payload[i * 144 + 7], &value, 4);
    }
    return payload;
}

TEST_F(ControllerTest, ResultsComeFromTheCacheInTwoExchanges)
{
    DeviceHandle device = OpenDevice();
    // Captured by reference, so changing it later changes the fake's answer. The size goes out low
    // byte first: 288 is 0x20, 0x01, and stands for two records.
    std::uint32_t announced = 288;
    fake.responder = [&announced](const Bytes& request) {
        if (request[3] == 0x10)
            return Reply(0x05, 0x00,
                         {static_cast<std::uint8_t>(announced),
                          static_cast<std::uint8_t>(announced >> 8), 0, 0});
        return Reply(0x05, 0x01, Records(static_cast<int>(announced / 144)));
    };
    ColorMeasurementResult* results = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(GetColorMeasurememtResultFromCache(controller, device, &results, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(results[1].word0, 2u);
    EXPECT_DOUBLE_EQ(results[1].spectrum[0], 51.0);
    // The data comes in one read: 288 bytes of records and 8 of frame.
    EXPECT_EQ(fake.readCounts[fake.readCounts.size() - 1], 296u);
    EXPECT_EQ(ReleaseColorMeasurementResult(controller, results), 0);

    announced = 200; // not whole records: no data request
    const std::size_t sent = fake.Requests().size();
    results = nullptr;
    EXPECT_EQ(GetColorMeasurememtResultFromCache(controller, device, &results, &count), 6);
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(fake.Requests().size(), sent + 1);

    announced = 0; // an array of no records, still to be released
    EXPECT_EQ(GetColorMeasurememtResultFromCache(controller, device, &results, &count), 6);
    EXPECT_NE(results, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReleaseColorMeasurementResult(controller, results), 0);
    EXPECT_EQ(ReleaseColorMeasurementResult(controller, nullptr), 0);

    AnswerWords("OK");
    EXPECT_EQ(Close(controller, device), 0);
}

TEST_F(ControllerTest, ARefusedCloseStillDestroysTheDevice)
{
    DeviceHandle device = OpenDevice();
    AnswerWords("NG");
    EXPECT_EQ(Close(controller, device), 6);
    EXPECT_EQ(fake.closes, 1);
    device = OpenDevice();
    fake.readStatuses = {7};
    EXPECT_EQ(Close(controller, device), 100007);
    EXPECT_EQ(fake.closes, 2);
}

void Count(void* counter, std::int32_t event)
{
    static_cast<std::vector<int>*>(counter)->push_back(event);
}

// The fake passes events on only while a device is open. Registering null gives 6 and keeps both
// the old callback and its context, so 0xC1 still lands in the first list; after unregistering,
// 0xC3 is dropped.
TEST_F(ControllerTest, EventsReachTheRegisteredCallback)
{
    DeviceHandle device = OpenDevice();
    std::vector<int> first;
    std::vector<int> second;
    ASSERT_EQ(RegisterCallback(controller, &Count, &first), 0);
    fake.RaiseEvent(0xC2);
    EXPECT_EQ(RegisterCallback(controller, nullptr, &second), 6); // the old one stays
    fake.RaiseEvent(0xC1);
    ASSERT_EQ(RegisterCallback(controller, &Count, &second), 0);
    fake.RaiseEvent(0xA0);
    ASSERT_EQ(UnregisterCallback(controller), 0);
    fake.RaiseEvent(0xC3);
    EXPECT_EQ(first, (std::vector<int>{0xC2, 0xC1}));
    EXPECT_EQ(second, std::vector<int>{0xA0});
    AnswerWords("OK");
    EXPECT_EQ(Close(controller, device), 0);
}

} // namespace
