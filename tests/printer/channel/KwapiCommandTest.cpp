#include "ScriptedKwapi.h"

#include "channel/KwapiCommand.h"
#include "channel/SnmpFraming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace Sotal;
using scripted::Answer;
using scripted::B;
using scripted::Bytes;

namespace {

using scripted::RecordingStore;

class KwapiCommandTest : public ::testing::Test {
protected:
    // The order of these members matters: kwapi keeps a reference to the clock that lives in
    // scope, so scope has to be built first and destroyed last.
    corvid::test::ManualClockScope scope;
    corvid::test::ManualClock& clock = scope.clock;
    scripted::ScriptedKwapi kwapi{clock};
    ChannelSettings settings;
};

TEST_F(KwapiCommandTest, ChannelSelectionPrefersUsableSnmp)
{
    // A channel counts as usable when the three low flag bits are all set: 7, 0x0F and 0xFF pass,
    // while 6 lacks bit 0 and 3 lacks bit 2. A usable SNMP entry wins wherever it stands in the
    // list. A one-way channel alone selects nothing and gives 0.
    const struct {
        std::vector<std::pair<std::int32_t, std::uint8_t>> list;
        int selected;
    } cases[] = {
        {{{kwapi::kChannelRawWithReply, 7}, {kwapi::kChannelSnmp, 7}}, kwapi::kChannelSnmp},
        {{{kwapi::kChannelSnmp, 6}, {kwapi::kChannelRawWithReply, 0x0F}},
         kwapi::kChannelRawWithReply},
        {{{kwapi::kChannelSnmp, 3}, {kwapi::kChannelSnmp, 0xFF}}, kwapi::kChannelSnmp},
        {{{kwapi::kChannelRawOneWay, 7}}, 0},
        {{}, 0},
    };
    for (const auto& c : cases) {
        // Entries add up in a library's list, so each case needs a new one.
        scripted::ScriptedKwapi library(clock);
        for (const auto& [kind, flags] : c.list)
            library.AddChannel(kind, flags);
        CKwapiCommand command(&library, settings);
        EXPECT_EQ(command.SelectChannelKind("P"), c.selected);
    }
}

TEST_F(KwapiCommandTest, SizeQueryAnswerOtherThanMinusFourIsTheKind)
{
    kwapi.sizeAnswer = kwapi::kChannelRawWithReply;
    CKwapiCommand command(&kwapi, settings);
    EXPECT_EQ(command.SelectChannelKind("P"), kwapi::kChannelRawWithReply);
    // A negative answer is no kind to open: Execute has to give up before OpenChannel. The new
    // command object keeps the kind found above from carrying over.
    kwapi.sizeAnswer = -7;
    CKwapiCommand other(&kwapi, settings);
    Bytes reply(1);
    ReplyBuffer buffer{};
    EXPECT_EQ(other.Execute("P", reply.data(), 1, buffer, true, false), kNoChannel);
    EXPECT_TRUE(kwapi.openedKinds.empty());
}

TEST_F(KwapiCommandTest, NoBindingGivesMinusOne)
{
    // With a null library the three entry points must answer before they use the pointer. The
    // store and the reply play no part.
    CKwapiCommand command(nullptr, settings);
    RecordingStore store;
    ReplyBuffer reply{};
    EXPECT_EQ(command.SelectChannelKind("P"), kNoChannel);
    EXPECT_EQ(command.ReadStatus("P", store), kNoChannel);
    EXPECT_EQ(command.Execute("P", nullptr, 0, reply, false, false), kNoChannel);
}

Bytes StatusWithBlock(const Bytes& block)
{
    Bytes text = B("@BDC ST2\r\n");
    text.insert(text.end(), block.begin(), block.end());
    return text;
}

TEST_F(KwapiCommandTest, StatusReadStoresTheBlockAfterTheFirstLineEnd)
{
    kwapi.AddChannel(kwapi::kChannelSnmp);
    // The first two bytes are the length, low byte first: 3, so the block is 2 + 3 = 5 bytes. The
    // scripted library leaves the size as the caller gave it, so only this length can end the
    // block correctly.
    kwapi.status = StatusWithBlock({0x03, 0x00, 0x01, 0x01, 0x04});
    // A value other than the default 1 shows that ReadStatus hands on the library's own result.
    kwapi.statusResult = 15;
    RecordingStore store;
    CKwapiCommand command(&kwapi, settings);
    EXPECT_EQ(command.ReadStatus("P", store), 15);
    EXPECT_EQ(store.block, (Bytes{0x03, 0x00, 0x01, 0x01, 0x04}));
    EXPECT_EQ(kwapi.openedKinds, std::vector<std::int32_t>{kwapi::kChannelSnmp});
    // 7 is the handle that the scripted OpenChannel gives; the same handle must come back to
    // CloseChannel.
    EXPECT_EQ(kwapi.closed, std::vector<std::int32_t>{7});
}

TEST_F(KwapiCommandTest, StatusWithoutLineEndKeepsThePreviousBlock)
{
    kwapi.AddChannel(kwapi::kChannelSnmp);
    RecordingStore store;
    store.block = Bytes{0x03, 0x00, 0x01, 0x01, 0x04};
    // Without "\r\n" there is no place where a block could start. The read still reports the
    // library's success, and the store is neither written nor cleared.
    kwapi.status = B("@BDC ST2;BUSY;");
    CKwapiCommand command(&kwapi, settings);
    EXPECT_EQ(command.ReadStatus("P", store), 1);
    EXPECT_EQ(store.block, (Bytes{0x03, 0x00, 0x01, 0x01, 0x04}));
}

TEST_F(KwapiCommandTest, EmptyBlockGivesMinusOneAndNoBlock)
{
    kwapi.AddChannel(kwapi::kChannelSnmp);
    RecordingStore store;
    store.block = Bytes{0x03, 0x00, 0x01, 0x01, 0x04};
    // A length of 0 is a reply without content. Unlike the missing line end, it clears the store,
    // so the old block cannot pass for the current one.
    kwapi.status = StatusWithBlock({0x00, 0x00, 0x01, 0x01, 0x04});
    CKwapiCommand command(&kwapi, settings);
    EXPECT_EQ(command.ReadStatus("P", store), kNoStatusBlock);
    EXPECT_FALSE(store.block.has_value());
}

// The block is cut to the bytes received: the size the library left, never
// the zeroed rest of the buffer.
TEST_F(KwapiCommandTest, BlockLongerThanReceivedIsCutToIt)
{
    kwapi.AddChannel(kwapi::kChannelSnmp);
    // The length is 0x01F0 = 496, so the block claims 498 bytes after a text line of 10. That is
    // 508 and would fit a buffer of 512, so a check against the buffer alone would store zeros.
    // Only the received size of 15 cuts it to 5.
    kwapi.status = StatusWithBlock({0xF0, 0x01, 0x01, 0x01, 0x04});
    kwapi.statusSize = static_cast<std::int32_t>(kwapi.status.size());
    RecordingStore store;
    CKwapiCommand command(&kwapi, settings);
    EXPECT_EQ(command.ReadStatus("P", store), 1);
    EXPECT_EQ(store.block, (Bytes{0xF0, 0x01, 0x01, 0x01, 0x04}));

    // A whole buffer of text: the block runs to the buffer's end, not past.
    Bytes full(510, 'x');
    full.insert(full.end(), {'\r', '\n'});
    // 510 + 2 = 512: the line end takes the last two bytes, and no byte is left for a length. The
    // block stored above must be gone afterwards.
    kwapi.status = full;
    kwapi.statusSize = 512;
    EXPECT_EQ(command.ReadStatus("P", store), kNoStatusBlock);
    EXPECT_FALSE(store.block.has_value());
}

TEST_F(KwapiCommandTest, StatusReadOnAChannelThatDoesNotOpen)
{
    kwapi.AddChannel(kwapi::kChannelSnmp);
    // 0 is no channel handle, so there is nothing to read from and nothing to close.
    kwapi.openResult = 0;
    RecordingStore store;
    CKwapiCommand command(&kwapi, settings);
    EXPECT_EQ(command.ReadStatus("P", store), kNoChannel);
    EXPECT_TRUE(kwapi.closed.empty());
}

// An SNMP reply as the printer sends it: the command echoed in the object
// identifier, then the value "@BDC PS\r\n..." with a long-form length.
Bytes SnmpReply(const Bytes& command, const std::string& value)
{
    // These lengths are fixed and do not match what follows, so a reply built here can be found
    // only by searching it, not by walking its length fields.
    Bytes reply = {0x30, 0x82, 0x01, 0x00, 0xA2, 0x40};
    const Bytes echo = EncodeSubIdentifiers(command.data(), command.size());
    reply.insert(reply.end(), echo.begin(), echo.end());
    // The form 0x81 has a single length byte, so the value must stay within 255 bytes.
    reply.insert(reply.end(), {0x04, 0x81, static_cast<std::uint8_t>(value.size())});
    reply.insert(reply.end(), value.begin(), value.end());
    return reply;
}

TEST_F(KwapiCommandTest, SnmpDirectExchangeFindsTheReplyAfterTheEcho)
{
    kwapi.AddChannel(kwapi::kChannelSnmp);
    const Bytes command = {'v', 'i', 0x01, 0x00, 0x00};
    const std::string value = "@BDC PS\r\nvi:00:SB15KC;0A;";
    kwapi.answers = {
        {0, {}},
        {0, {}},
        {static_cast<int>(SnmpReply(command, value).size()), SnmpReply(command, value)}};
    ReplyBuffer reply{};
    CKwapiCommand command_(&kwapi, settings, kwapi::kChannelSnmp);
    const int result = command_.Execute("P", command.data(), command.size(), reply, true, true);
    EXPECT_EQ(result, static_cast<int>(SnmpReply(command, value).size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data())), value);
    ASSERT_EQ(kwapi.sent.size(), 1u);
    EXPECT_EQ(kwapi.sent[0], BuildSnmpCommand(settings, command.data(), command.size()));
    // The pauses after the send and the reply, and one after each empty
    // answer.
    EXPECT_EQ(clock.slept, 2 * kExchangePauseMs + 2 * kReceivePollMs);
    EXPECT_EQ(kwapi.sizes, (std::vector<std::int32_t>{512, 512, 512}));
}

TEST_F(KwapiCommandTest, SnmpPacketExchangeFindsTheMarker)
{
    const Bytes command = {'H', 'C', 0x02, 0x00, 0x01, 0x01};
    const std::string value = "@BDC PS\r\nhc:";
    const Bytes noise = B("no marker in here");
    // The first answer has a positive result but no marker. It is dropped and the loop goes on, so
    // bytes alone do not count as a reply.
    kwapi.answers = {
        {static_cast<int>(noise.size()), noise},
        {static_cast<int>(SnmpReply(command, value).size()), SnmpReply(command, value)}};
    ReplyBuffer reply{};
    CKwapiCommand exchange(&kwapi, settings, kwapi::kChannelSnmp);
    exchange.Execute("P", command.data(), command.size(), reply, false, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data())), value);
    EXPECT_EQ(kwapi.sent[0], BuildSnmpPacket(settings, command.data(), command.size()));
}

// A library that claims more bytes than the buffer holds: the search and
// the copy stay inside the 512 bytes.
TEST_F(KwapiCommandTest, ResultBeyondTheBufferIsCutToIt)
{
    Bytes received(512, 'x');
    const Bytes marker = B("@BDC PS\r\n");
    std::copy(marker.begin(), marker.end(), received.begin() + 100);
    // The marker stands at 100, so 512 - 100 = 412 bytes are copied and reply[412] is the first
    // byte left at 0. The claimed 600 is still returned as it came.
    kwapi.answers = {{600, received}};
    ReplyBuffer reply{};
    CKwapiCommand exchange(&kwapi, settings, kwapi::kChannelSnmp);
    const Bytes command = {'v', 'i'};
    EXPECT_EQ(exchange.Execute("P", command.data(), command.size(), reply, false, false), 600);
    EXPECT_TRUE(std::equal(received.begin() + 100, received.end(), reply.begin()));
    EXPECT_EQ(reply[412], 0);
}

TEST_F(KwapiCommandTest, ReceiveLoopsEndAfterSixtySecondsWithoutAReply)
{
    const Bytes command = {'v', 'i', 0x01, 0x00, 0x00};
    // Both ways of searching have to end on the time limit, so the same answers run through each.
    for (bool echo : {false, true}) {
        scripted::ScriptedKwapi library(clock);
        // Answers that never hold the marker or the echo, then nothing.
        library.answers = {{3, B("abc")}, {3, B("def")}};
        ReplyBuffer reply{};
        CKwapiCommand exchange(&library, settings, kwapi::kChannelSnmp);
        const std::uint64_t start = clock.now;
        EXPECT_EQ(exchange.Execute("P", command.data(), command.size(), reply, true, echo),
                  kNoReply);
        EXPECT_GE(clock.now - start, kReplyTimeoutMs);
        // The last receive may start just before the limit and run its wait beyond it. The upper
        // bound leaves 10000 ms for that and 200 ms for pauses.
        EXPECT_LE(clock.now - start, kReplyTimeoutMs + 10000 + 200);
        // Bytes that held neither marker nor echo must not reach the caller's buffer.
        EXPECT_EQ(reply, ReplyBuffer{});
        EXPECT_EQ(library.closed.size(), 1u);
    }
    scripted::ScriptedKwapi raw(clock);
    ReplyBuffer reply{};
    CKwapiCommand exchange(&raw, settings, kwapi::kChannelRawWithReply);
    EXPECT_EQ(exchange.Execute("P", command.data(), command.size(), reply, false, false), kNoReply);
}

// A library that answers 0 at once, without any wait of its own; after far
// more calls than a paced loop makes it fails, so an unpaced loop ends.
class ImmediateKwapi final : public scripted::ScriptedKwapi {
public:
    using ScriptedKwapi::ScriptedKwapi;
    int Receive(std::int32_t, unsigned char*, std::int32_t*, std::int32_t) override
    {
        return ++receives > 1000000 ? -99 : 0;
    }
};

TEST_F(KwapiCommandTest, PollsOfALibraryThatAnswersAtOnceArePacedWithinTheBound)
{
    const Bytes command = {'v', 'i', 0x01, 0x00, 0x00};
    const struct {
        std::int32_t kind;
        bool expectEcho;
    } receives[] = {
        {kwapi::kChannelRawWithReply, false},
        {kwapi::kChannelSnmp, false},
        {kwapi::kChannelSnmp, true},
    };
    for (const auto& c : receives) {
        ImmediateKwapi library(clock);
        ReplyBuffer reply{};
        CKwapiCommand exchange(&library, settings, c.kind);
        const std::uint64_t start = clock.now;
        EXPECT_EQ(exchange.Execute("P", command.data(), command.size(), reply, false, c.expectEcho),
                  kNoReply);
        // Only the pauses moved the clock: a few milliseconds after every
        // empty answer, until the 60 s are up.
        EXPECT_GE(clock.now - start, kReplyTimeoutMs);
        EXPECT_LE(clock.now - start, kReplyTimeoutMs + 10 + std::uint64_t{2} * kExchangePauseMs);
        EXPECT_GE(library.receives, static_cast<int>(kReplyTimeoutMs / 10));
        EXPECT_LE(library.receives, static_cast<int>(kReplyTimeoutMs / 2));
    }
}

TEST_F(KwapiCommandTest, ReceiveErrorEndsTheExchange)
{
    // 0 keeps the loop waiting, a negative result ends it at once and becomes the result of
    // Execute.
    kwapi.answers = {{0, {}}, {-12, {}}};
    ReplyBuffer reply{};
    CKwapiCommand exchange(&kwapi, settings, kwapi::kChannelSnmp);
    const Bytes command = {'v', 'i'};
    EXPECT_EQ(exchange.Execute("P", command.data(), command.size(), reply, true, false), -12);
}

TEST_F(KwapiCommandTest, RawKindsSendTheBytesAsTheyAre)
{
    const Bytes command = {'H', 'C', 0x02, 0x00, 0x01, 0x00};
    // The reply ends with a NUL byte: the text's length is given.
    const char answerText[] = "@BDC PS\r\nHC:\x03\x00";
    const Bytes answer = B(std::string(answerText, sizeof answerText - 1));
    {
        // Direct on a channel with replies: opened one-way, the reply read.
        scripted::ScriptedKwapi library(clock);
        library.answers = {{static_cast<int>(answer.size()), answer}};
        ReplyBuffer reply{};
        CKwapiCommand exchange(&library, settings, kwapi::kChannelRawWithReply);
        EXPECT_EQ(exchange.Execute("P", command.data(), command.size(), reply, true, false),
                  static_cast<int>(answer.size()));
        EXPECT_EQ(library.openedKinds, std::vector<std::int32_t>{kwapi::kChannelRawOneWay});
        EXPECT_EQ(library.sent, std::vector<Bytes>{command});
        EXPECT_TRUE(std::equal(answer.begin(), answer.end(), reply.begin()));
    }
    {
        // Not direct: opened with its own kind.
        scripted::ScriptedKwapi library(clock);
        library.answers = {{static_cast<int>(answer.size()), answer}};
        ReplyBuffer reply{};
        CKwapiCommand exchange(&library, settings, kwapi::kChannelRawWithReply);
        exchange.Execute("P", command.data(), command.size(), reply, false, false);
        EXPECT_EQ(library.openedKinds, std::vector<std::int32_t>{kwapi::kChannelRawWithReply});
    }
    {
        // One-way: no reply read.
        scripted::ScriptedKwapi library(clock);
        ReplyBuffer reply{};
        CKwapiCommand exchange(&library, settings, kwapi::kChannelRawOneWay);
        const std::uint64_t before = clock.slept;
        EXPECT_EQ(exchange.Execute("P", command.data(), command.size(), reply, true, false), 1);
        EXPECT_EQ(library.receives, 0);
        EXPECT_EQ(clock.slept - before, 100u);
    }
}

TEST_F(KwapiCommandTest, FailedSendReadsNoReply)
{
    // A failed send returns its own code without waiting for a reply that cannot come, but the
    // channel was opened and has to be closed all the same.
    kwapi.sendResult = -3;
    ReplyBuffer reply{};
    CKwapiCommand exchange(&kwapi, settings, kwapi::kChannelSnmp);
    const Bytes command = {'v', 'i'};
    EXPECT_EQ(exchange.Execute("P", command.data(), command.size(), reply, true, true), -3);
    EXPECT_EQ(kwapi.receives, 0);
    EXPECT_EQ(kwapi.closed.size(), 1u);
}

} // namespace
