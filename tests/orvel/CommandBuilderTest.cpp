/*
 * Pins down, byte for byte, the request frames that CommandBuilder produces and the settings it
 * refuses. A frame is an eight-byte header followed by a payload, and a refusal shows as an empty
 * frame, so the tests compare whole frames or use Payload to look behind the header. The mode
 * tests start from Zeroed settings, set a kind and the fields it needs, and check which tagged
 * items go out. FloatBytes supplies the expected bytes of the scaled numbers. No test needs a
 * device, a reply or the outcome of another test.
 */
#include "orvel/CommandBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ORVEL::Bytes;
using ORVEL::CommandBuilder;
using ORVEL::MeasurementModeSettings;

Bytes FloatBytes(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// The builder call is a plain function pointer, so the lambdas in the table must not capture
// anything. An empty expected value stands for a refused argument.
struct FixedCase {
    const char* name;
    Bytes (*build)(const CommandBuilder&);
    Bytes expected;
};

TEST(CommandBuilder, FixedFramesByteForByte)
{
    // In each frame here, byte 2 is the request code, byte 4 the payload length followed by three
    // zero bytes, and the payload starts at byte 8. The connect payload has 6 bytes: two items of
    // tag, length and value, 01 01 01 and 02 01 01 for type 1. Connect refuses type 3, while
    // Disconnect passes the same 3 straight into its last byte.
    const FixedCase cases[] = {
        {"calibrate",
         [](const CommandBuilder& b) { return b.Calibrate(); },
         {0x00, 0x43, 0x0C, 0x12, 0x01, 0x00, 0x00, 0x00, 0x01}},
        {"measure",
         [](const CommandBuilder& b) { return b.Measure(); },
         {0x00, 0x43, 0x01, 0x12, 0x01, 0x00, 0x00, 0x00, 0x01}},
        {"notify success",
         [](const CommandBuilder& b) { return b.Notify(1); },
         {0x00, 0x43, 0x1C, 0x13, 0x01, 0x00, 0x00, 0x00, 0x01}},
        {"notify failure",
         [](const CommandBuilder& b) { return b.Notify(0); },
         {0x00, 0x43, 0x1C, 0x13, 0x01, 0x00, 0x00, 0x00, 0x02}},
        {"notify other", [](const CommandBuilder& b) { return b.Notify(2); }, {}},
        {"get status",
         [](const CommandBuilder& b) { return b.GetStatus(); },
         {0x00, 0x43, 0x0B, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"result size",
         [](const CommandBuilder& b) { return b.ResultSize(); },
         {0x00, 0x43, 0x05, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"result data",
         [](const CommandBuilder& b) { return b.ResultData(); },
         {0x00, 0x43, 0x05, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"connect 1",
         [](const CommandBuilder& b) { return b.Connect(1); },
         {0x00, 0x43, 0x19, 0x12, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01}},
        {"connect 2",
         [](const CommandBuilder& b) { return b.Connect(2); },
         {0x00, 0x43, 0x19, 0x12, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x02, 0x01, 0x02}},
        {"connect 3", [](const CommandBuilder& b) { return b.Connect(3); }, {}},
        {"disconnect 2",
         [](const CommandBuilder& b) { return b.Disconnect(2); },
         {0x00, 0x43, 0x19, 0x12, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x02, 0x01, 0x02}},
        {"disconnect unchecked",
         [](const CommandBuilder& b) { return b.Disconnect(3); },
         {0x00, 0x43, 0x19, 0x12, 0x06, 0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x02, 0x01, 0x03}},
        {"acknowledge read", [](const CommandBuilder& b) { return b.Acknowledge(true); }, {0xFF}},
        {"acknowledge failed",
         [](const CommandBuilder& b) { return b.Acknowledge(false); },
         {0xFE}},
    };
    const CommandBuilder builder;
    for (const auto& c : cases)
        EXPECT_EQ(c.build(builder), c.expected) << c.name;
}

// Leaves kind at 0, which SetMode refuses, so a test must set a kind before it can expect a frame.
MeasurementModeSettings Zeroed()
{
    MeasurementModeSettings s;
    std::memset(&s, 0, sizeof s);
    return s;
}

// The size test matters for refused settings: their frame is empty, and stepping eight bytes into
// it would be undefined. They yield an empty payload instead.
Bytes Payload(const Bytes& frame)
{
    return frame.size() >= 8 ? Bytes(frame.begin() + 8, frame.end()) : Bytes{};
}

TEST(CommandBuilder, SetModeHeaderCarriesPayloadLength)
{
    auto s = Zeroed();
    s.kind = 6;
    const Bytes frame = CommandBuilder().SetMode(s);
    EXPECT_EQ(frame, (Bytes{0x00, 0x43, 0x1A, 0x13, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x04}));
}

TEST(CommandBuilder, SetModeKindCodesAndItems)
{
    struct Case {
        std::int32_t kind;
        Bytes payload;
    };
    // Values are set for more options than any single kind sends, so the expected payloads also
    // prove that the others are left out. Count and line number stay 0, which the refusals at the
    // end of this test rely on.
    auto base = Zeroed();
    base.optionA = 1;
    base.optionB = 2;
    base.optionC = 17;
    base.optionD = 10;
    base.optionE = 3;
    base.optionF = 1.5;
    base.optionG = 4;
    base.optionH = 80;
    // Option F is 1.5 in the settings and travels multiplied by ten, as the float 15.0.
    const Bytes f15 = FloatBytes(15.0f);
    // The first item carries a code that differs from the kind: kinds 2 and 3 both send 2 and are
    // told apart by the items that follow, and kind 6 sends 4.
    const Case cases[] = {
        {1, {0x01, 1, 1, 0x02, 1, 2, 0x04, 1, 2, 0x05, 1, 17, 0x06, 1, 10}},
        {2, {0x01, 1, 2,  0x02, 1, 2, 0x04, 1, 2,      0x05,   1,      17,
             0x06, 1, 10, 0x07, 1, 3, 0x08, 4, f15[0], f15[1], f15[2], f15[3]}},
        {3, {0x01, 1, 2, 0x02, 1, 2, 0x09, 1, 4, 0x0B, 1, 80}},
        {6, {0x01, 1, 4}},
    };
    for (const auto& c : cases) {
        auto s = base;
        s.kind = c.kind;
        EXPECT_EQ(Payload(CommandBuilder().SetMode(s)), c.payload) << "kind " << c.kind;
    }
    // Kind 5 needs a count, kind 7 a line number as well: refused without.
    for (std::int32_t kind : {5, 7}) {
        auto s = base;
        s.kind = kind;
        EXPECT_TRUE(CommandBuilder().SetMode(s).empty()) << "kind " << kind;
    }
}

TEST(CommandBuilder, SetModeLineWithReferenceColours)
{
    auto s = Zeroed();
    s.kind = 4;
    s.optionD = 2;
    s.count = 3;
    s.lineNumber = 0x1234;
    const double colours[3][3] = {
        {44.7, 64.7, 7.6}, {73.184, -24.006, -36.306}, {70.023, 52.237, -15.639}};
    // Only the first three rows are filled, matching the count of 3; the payload must stop after
    // them.
    std::memcpy(s.referenceColours, colours, sizeof colours);
    const Bytes payload = Payload(CommandBuilder().SetMode(s));

    // The last two bytes open the colour item: 3 colours of 3 components, each a 4-byte float,
    // make its length of 36.
    Bytes expected{0x01, 1, 5, 0x02, 1, 1, 0x04, 1, 0, 0x05, 1, 0,
                   0x06, 1, 2, 0x0A, 1, 3, 0x0D, 1, 0, 0x0E, 36};
    for (const auto& colour : colours)
        for (double component : colour) {
            // The product is formed in double and narrowed once at the end. Narrowing the
            // component before multiplying could round differently and change the bytes.
            const Bytes f = FloatBytes(static_cast<float>(component * 100.0));
            expected.insert(expected.end(), f.begin(), f.end());
        }
    // The line number takes two bytes, low byte first, so 0x1234 goes out as 34 12.
    expected.insert(expected.end(), {0x0F, 2, 0x34, 0x12});
    // Offset 23 is the first colour component: seven items of 3 bytes take 21, and the tag and
    // length of the colour item take 2 more.
    EXPECT_EQ(payload, expected);
    // 44.7 is sent as 4470.
    EXPECT_EQ(Bytes(payload.begin() + 23, payload.begin() + 27), FloatBytes(4470.0f));
}

TEST(CommandBuilder, SetModeRefusesValuesOutsideTheirRange)
{
    struct Case {
        const char* name;
        void (*change)(MeasurementModeSettings&);
        bool accepted;
    };
    // Most entries sit on or just past a limit. Option C has a gap, with 22 refused but 23 to 28
    // accepted at both ends. NaN compares false with every number, so a check that only looks for
    // values below 0 or above 20 would let it through.
    const Case cases[] = {
        {"kind 0", [](MeasurementModeSettings& s) { s.kind = 0; }, false},
        {"kind 8", [](MeasurementModeSettings& s) { s.kind = 8; }, false},
        {"option A 2", [](MeasurementModeSettings& s) { s.optionA = 2; }, false},
        {"option B 3", [](MeasurementModeSettings& s) { s.optionB = 3; }, false},
        {"option C 3", [](MeasurementModeSettings& s) { s.optionC = 3; }, false},
        {"option C 22", [](MeasurementModeSettings& s) { s.optionC = 22; }, false},
        {"option C 23", [](MeasurementModeSettings& s) { s.optionC = 23; }, true},
        {"option C 28", [](MeasurementModeSettings& s) { s.optionC = 28; }, true},
        {"option C 29", [](MeasurementModeSettings& s) { s.optionC = 29; }, false},
        {"option D 3", [](MeasurementModeSettings& s) { s.optionD = 3; }, false},
        {"option E 4", [](MeasurementModeSettings& s) { s.optionE = 4; }, false},
        {"option F 20", [](MeasurementModeSettings& s) { s.optionF = 20.0; }, true},
        {"option F 20.5", [](MeasurementModeSettings& s) { s.optionF = 20.5; }, false},
        {"option F -0.1", [](MeasurementModeSettings& s) { s.optionF = -0.1; }, false},
        {"option F NaN", [](MeasurementModeSettings& s) { s.optionF = 0.0 / 0.0; }, false},
        {"count 0", [](MeasurementModeSettings& s) { s.count = 0; }, false},
        {"count 19", [](MeasurementModeSettings& s) { s.count = 19; }, false},
        {"count 18", [](MeasurementModeSettings& s) { s.count = 18; }, true},
        {"option J 2", [](MeasurementModeSettings& s) { s.optionJ = 2; }, false},
        {"line 0", [](MeasurementModeSettings& s) { s.lineNumber = 0; }, false},
        {"line 65536", [](MeasurementModeSettings& s) { s.lineNumber = 65536; }, false},
        {"line 65535", [](MeasurementModeSettings& s) { s.lineNumber = 65535; }, true},
        // Kind 7 sends neither G nor H: their values do not matter.
        {"option G ignored", [](MeasurementModeSettings& s) { s.optionG = 99; }, true},
        {"option H ignored", [](MeasurementModeSettings& s) { s.optionH = -1; }, true},
    };
    // Each case changes one field of fresh kind 7 settings that are otherwise acceptable, so the
    // outcome depends on that field alone.
    for (const auto& c : cases) {
        auto s = Zeroed();
        s.kind = 7;
        s.optionD = 2;
        s.count = 1;
        s.lineNumber = 1;
        c.change(s);
        EXPECT_EQ(!CommandBuilder().SetMode(s).empty(), c.accepted) << c.name;
    }
    // Kind 3 does send option G, so here its value is checked: 0 and 5 lie just outside the range.
    auto s = Zeroed();
    s.kind = 3;
    s.optionH = 1;
    for (std::int32_t g : {0, 5}) {
        s.optionG = g;
        EXPECT_TRUE(CommandBuilder().SetMode(s).empty()) << "option G " << g;
    }
}

TEST(CommandBuilder, OptionFIsSentAsTenTimesItsValue)
{
    auto s = Zeroed();
    s.kind = 2;
    s.optionD = 2;
    s.optionF = 20.0;
    const Bytes payload = Payload(CommandBuilder().SetMode(s));
    // Stops the test on a refused frame, since stepping back four bytes from the end of an empty
    // payload would be undefined. The float is the last item of kind 2, so it fills exactly those
    // bytes.
    ASSERT_GE(payload.size(), 4u);
    EXPECT_EQ(Bytes(payload.end() - 4, payload.end()), FloatBytes(200.0f));
}

} // namespace
