// The RM-40 back-end's values as they reach the simulated instrument: the
// connection type of the search and of the connect and disconnect frames,
// the constants of the calibration's frames, every line of both reference
// tables in the next-line modes, and the search's 1000 ms.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Rm40Fixture.h"
#include "TestSupport.h"
#include "backends/rm40/RM40Controller.h"

using namespace testsupport;
using Frame = std::vector<std::uint8_t>;

namespace {

// The numbers below are handed to Start, which puts each one both into the instrument's scenario
// ("chart 1") and into the controller's Params, so the two sides work on the same chart.
constexpr int kOnePage = 1;    // 2 lines of 3 patches
constexpr int kThreePages = 2; // 10 lines of 8 patches on each page

// L*, a*, b* of the eight patches of each of the ten lines.
using Table = float[10][8][3];
// Table A, for model code 101, and table B, for every other.
const Table kReferenceTables[2] = {{{{44.7f, 64.7f, 7.6f},
                                     {73.184f, -24.006f, -36.306f},
                                     {70.023f, 52.237f, -15.639f},
                                     {93.573f, -8.932f, 64.525f},
                                     {55.154f, 0.342f, 3.924f},
                                     {71.925f, -30.994f, -39.518f},
                                     {69.217f, 0.647f, 3.527f},
                                     {70.068f, 26.468f, -34.425f}},
                                    {{89.7f, -0.9f, 70.4f},
                                     {74.991f, 44.296f, -16.756f},
                                     {93.646f, -9.272f, 65.901f},
                                     {53.724f, 0.201f, 3.762f},
                                     {73.605f, -29.381f, -37.19f},
                                     {63.537f, 0.485f, 4.221f},
                                     {65.072f, 30.054f, -39.197f},
                                     {56.615f, 0.02f, 2.327f}},
                                    {{34.2f, 0.8f, -48.1f},
                                     {93.842f, -8.865f, 56.147f},
                                     {57.426f, 0.324f, 3.668f},
                                     {74.608f, -28.142f, -35.975f},
                                     {64.621f, 0.578f, 4.171f},
                                     {70.974f, 25.612f, -33.657f},
                                     {55.681f, 0.516f, 3.053f},
                                     {76.166f, 45.663f, -20.051f}},
                                    {{44.7f, 64.7f, 7.6f},
                                     {61.426f, 0.403f, 3.427f},
                                     {74.499f, -28.572f, -36.176f},
                                     {61.567f, 0.516f, 4.224f},
                                     {70.558f, 26.439f, -34.078f},
                                     {57.964f, 0.024f, 1.756f},
                                     {79.203f, 39.344f, -18.669f},
                                     {42.678f, 1.739f, 3.205f}},
                                    {{89.7f, -0.9f, 70.4f},
                                     {76.294f, -26.987f, -33.847f},
                                     {71.101f, 0.69f, 2.994f},
                                     {70.561f, 24.737f, -33.101f},
                                     {56.993f, 0.349f, 2.43f},
                                     {76.763f, 44.711f, -19.891f},
                                     {39.776f, 2.507f, 4.724f},
                                     {75.981f, -21.269f, -32.818f}},
                                    {{34.2f, 0.8f, -48.1f},
                                     {77.753f, 0.813f, 1.721f},
                                     {67.734f, 28.102f, -36.626f},
                                     {48.539f, 0.351f, 1.621f},
                                     {77.782f, 42.328f, -19.436f},
                                     {45.941f, 1.699f, 2.16f},
                                     {68.399f, -27.57f, -42.227f},
                                     {77.494f, 39.052f, -16.077f}},
                                    {{44.7f, 64.7f, 7.6f},
                                     {72.783f, 24.577f, -31.844f},
                                     {54.277f, 0.216f, 1.931f},
                                     {79.199f, 39.328f, -18.542f},
                                     {43.833f, 2.197f, 3.452f},
                                     {67.103f, -26.586f, -43.483f},
                                     {72.041f, 50.385f, -17.979f},
                                     {93.988f, -8.105f, 48.01f}},
                                    {{89.7f, -0.9f, 70.4f},
                                     {57.762f, 0.3f, 2.348f},
                                     {78.973f, 39.982f, -18.818f},
                                     {49.133f, 1.035f, -0.338f},
                                     {76.369f, -21.121f, -32.151f},
                                     {69.188f, 53.955f, -16.335f},
                                     {93.922f, -8.71f, 53.232f},
                                     {54.549f, 0.218f, 3.842f}},
                                    {{34.2f, 0.8f, -48.1f},
                                     {80.55f, 36.631f, -17.939f},
                                     {41.886f, 1.811f, 2.113f},
                                     {67.61f, -22.306f, -41.608f},
                                     {77.647f, 38.874f, -15.794f},
                                     {93.492f, -9.647f, 69.705f},
                                     {59.924f, 0.421f, 3.765f},
                                     {71.569f, -31.018f, -39.908f}},
                                    {{44.7f, 64.7f, 7.6f},
                                     {52.032f, 1.968f, 2.644f},
                                     {67.985f, -25.746f, -42.175f},
                                     {69.829f, 51.351f, -14.168f},
                                     {94.017f, -8.009f, 47.859f},
                                     {55.775f, 0.201f, 3.846f},
                                     {75.062f, -28.045f, -35.236f},
                                     {61.381f, 0.428f, 4.357f}}},
                                   {{{58.1f, 60.9f, -16.2f},
                                     {75.459f, -22.389f, -30.71f},
                                     {72.57f, 40.517f, -16.689f},
                                     {91.412f, -6.794f, 47.82f},
                                     {59.173f, -1.351f, 5.394f},
                                     {72.978f, -32.364f, -33.681f},
                                     {73.891f, 0.05f, 2.72f},
                                     {70.919f, 21.685f, -30.788f}},
                                    {{87.4f, -6.1f, 63.0f},
                                     {76.561f, 34.441f, -15.555f},
                                     {91.039f, -8.713f, 51.985f},
                                     {59.692f, -0.761f, 5.539f},
                                     {73.717f, -31.242f, -32.167f},
                                     {69.853f, -0.586f, 4.499f},
                                     {64.988f, 26.547f, -37.49f},
                                     {59.942f, -1.23f, 3.018f}},
                                    {{52.8f, -31.0f, -50.1f},
                                     {91.768f, -7.803f, 44.989f},
                                     {62.535f, -1.12f, 4.272f},
                                     {76.135f, -26.716f, -29.375f},
                                     {70.575f, -0.873f, 4.252f},
                                     {73.331f, 18.989f, -27.646f},
                                     {57.421f, -1.554f, 3.474f},
                                     {75.87f, 34.448f, -19.217f}},
                                    {{58.1f, 60.9f, -16.2f},
                                     {64.502f, -1.085f, 3.3f},
                                     {75.452f, -28.267f, -30.25f},
                                     {68.043f, -0.388f, 4.915f},
                                     {71.413f, 21.362f, -30.185f},
                                     {64.115f, -0.746f, 2.085f},
                                     {77.893f, 29.746f, -17.452f},
                                     {93.895f, -0.173f, -3.981f}},
                                    {{87.4f, -6.1f, 63.0f},
                                     {76.461f, -26.724f, -28.736f},
                                     {76.204f, -0.042f, 2.437f},
                                     {73.457f, 18.067f, -27.259f},
                                     {60.333f, -0.911f, 3.027f},
                                     {76.947f, 32.527f, -18.254f},
                                     {93.725f, -0.105f, -4.051f},
                                     {77.884f, -19.024f, -27.249f}},
                                    {{52.8f, -31.0f, -50.1f},
                                     {81.742f, -0.545f, 1.314f},
                                     {70.15f, 21.677f, -31.279f},
                                     {52.783f, -0.408f, 2.63f},
                                     {76.968f, 31.517f, -18.233f},
                                     {93.728f, -0.208f, -3.953f},
                                     {68.758f, -32.325f, -39.802f},
                                     {79.032f, 29.036f, -14.071f}},
                                    {{58.1f, 60.9f, -16.2f},
                                     {73.805f, 19.009f, -27.381f},
                                     {59.827f, -0.647f, 3.046f},
                                     {79.579f, 27.344f, -15.852f},
                                     {93.756f, -0.192f, -4.035f},
                                     {70.143f, -27.611f, -37.328f},
                                     {72.734f, 42.16f, -18.712f},
                                     {91.8f, -6.934f, 37.397f}},
                                    {{87.4f, -6.1f, 63.0f},
                                     {61.399f, -1.118f, 2.754f},
                                     {78.819f, 28.502f, -16.556f},
                                     {93.752f, -0.221f, -3.949f},
                                     {78.177f, -18.614f, -26.567f},
                                     {71.658f, 41.885f, -17.221f},
                                     {91.765f, -8.523f, 44.572f},
                                     {58.425f, -1.454f, 5.594f}},
                                    {{52.8f, -31.0f, -50.1f},
                                     {79.591f, 26.866f, -16.022f},
                                     {93.803f, -0.142f, -4.083f},
                                     {71.108f, -23.129f, -35.047f},
                                     {79.078f, 28.944f, -14.122f},
                                     {90.571f, -8.935f, 56.082f},
                                     {62.544f, -1.504f, 3.676f},
                                     {71.863f, -34.368f, -35.036f}},
                                    {{58.1f, 60.9f, -16.2f},
                                     {93.754f, -0.225f, -4.151f},
                                     {71.256f, -25.851f, -35.663f},
                                     {72.604f, 39.739f, -15.257f},
                                     {91.673f, -7.046f, 37.606f},
                                     {60.522f, -1.201f, 4.821f},
                                     {74.482f, -29.851f, -31.15f},
                                     {67.241f, -0.081f, 5.259f}}}};

// Appends the parts in the order given, with no separator or padding, so the result is as long as
// its parts together. An empty part adds nothing. The helpers below build every expected frame
// through it.
Frame Join(std::initializer_list<Frame> parts)
{
    Frame out;
    for (const Frame& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Gives the four bytes of a float, lowest byte first, as they stand in a frame. For 1.0f the bits
// are 0x3F800000 and the result is 00 00 80 3F.
Frame Float(float value)
{
    std::uint32_t bits = 0;
    // The bits are copied instead of read through a cast pointer, which the language's aliasing
    // rules forbid. The shifts below then fix the byte order whatever the order of the host.
    std::memcpy(&bits, &value, 4);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// 00 43, code, group, the payload's length, the payload.
Frame Request(std::uint8_t code, std::uint8_t group, const Frame& payload)
{
    // The length counts the payload alone, without the eight bytes of the header, and goes out as
    // 32 bits with the lowest byte first. A next-line mode has 21 + 98 + 4 = 123 payload bytes, so
    // its length field is 7B 00 00 00.
    const auto n = static_cast<std::uint32_t>(payload.size());
    return Join(
        {{0x00, 0x43, code, group, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)},
         payload});
}

// The next-line mode of line `line` (1-based) of a table, eight patches.
Frame LineMode(const Table& table, int line)
{
    // The length byte is 8 patches * 3 values * 4 bytes = 96. It is a constant, so it holds for
    // lines of eight patches only, as does the count 8 after 0x0A below.
    Frame colours = {0x0E, 96};
    // The line number starts at 1 and the table's index at 0, so `line` must be 1 to 10. Nothing
    // checks this, and another value reads outside the table.
    for (const auto& patch : table[line - 1])
        for (float value : patch)
            colours = Join({colours, Float(static_cast<float>(100.0 * value))});
    // Each field is a tag, the length of its value and the value. With the eight header bytes in
    // front, the 5 of the first field is byte 10 of the frame. The line number takes two bytes
    // after 0x0F, lowest first, and its upper byte can stay 0 because a table has ten lines.
    return Request(
        0x1A, 0x13,
        Join({{0x01, 1, 5, 0x02, 1, 1, 0x04, 1, 0, 0x05, 1, 0, 0x06, 1, 2, 0x0A, 1, 8, 0x0D, 1, 0},
              colours,
              {0x0F, 2, static_cast<std::uint8_t>(line), 0}}));
}

// Holds what the wire tests share: a simulated instrument and one controller talking to it. It has
// no clock of its own; the derived fixtures add one each, because the tests need different kinds
// of time.
class RM40WireTest : public ::testing::Test {
protected:
    // Sets up one run and returns a reference that is valid until `controller` is reset or
    // replaced. The default model 101 selects table A. A test that starts several runs has to
    // reset the controller between them, since the assignment below builds the new controller
    // before it destroys the old one.
    CRM40Controller& Start(const std::string& scenario, int chart, int model = 101)
    {
        // The scenario is loaded before the controller exists, so the controller meets the
        // instrument in its final setup. Start("pause 1", kOnePage) loads "chart 1;pause 1".
        instrument.Load("chart " + std::to_string(chart) + ";" + scenario);
        controller = std::make_unique<CRM40Controller>(Params(10, chart, model, work.Wide()));
        return *controller;
    }
    // The controller has to go here and not with the fixture's members. The clocks belong to the
    // derived fixtures, and C++ destroys derived members before those of the base, so without this
    // step the controller would outlive the clock.
    void TearDown() override { controller.reset(); }

    rm40test::Instrument instrument;
    TempFolder work;
    CapturedOutput output;
    // Declared last, so that even without TearDown it would be destroyed before the instrument,
    // the folder and the output above it.
    std::unique_ptr<CRM40Controller> controller;
};

// For tests in which the time itself is not examined. The search's time limit needs a clock that
// can be steered, and SearchWindowTest brings that one.
class FastRM40WireTest : public RM40WireTest {
protected:
    rm40test::FastClock clock;
};

// Scans the first page of the chart once per model and compares each of its ten next-line modes
// with the frame built from the table here. Ten lines of eight patches use up a whole table, so
// one page is enough.
TEST_F(FastRM40WireTest, EveryLineOfBothReferenceTablesAsArmed)
{
    // 101 is the one code that selects table A. Both 142 and 124 expect table B, which shows that
    // B is not tied to a single model code.
    const struct {
        int model;
        const Table& table;
    } cases[] = {
        {101, kReferenceTables[0]}, {142, kReferenceTables[1]}, {124, kReferenceTables[1]}};
    for (const auto& c : cases) {
        // One trigger for each line of the page gives "react 2;trigger;trigger" and so on, with
        // ten triggers in all.
        std::string plan = "react 2";
        for (int line = 0; line < 10; ++line)
            plan += ";trigger";
        CRM40Controller& rm40 = Start(plan, kThreePages, c.model);
        ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
        ASSERT_EQ(rm40.Dispatch("StartScan"), 0);
        // Waits until the simulated operator is through with its plan. The modes are read only
        // after that, because the controller arms the lines while the scan runs.
        ASSERT_TRUE(instrument.WaitOperator(60000));
        ASSERT_EQ(instrument.State("lines"), 10);
        const auto modes = instrument.LineModes();
        ASSERT_GE(modes.size(), 10u);
        for (int line = 1; line <= 10; ++line)
            EXPECT_EQ(modes[line - 1], LineMode(c.table, line))
                << "model " << c.model << ", line " << line;
        // Ends this run before the next Start loads a new scenario, which would otherwise happen
        // under a controller that is still alive.
        controller.reset();
    }
}

// Compares the full list of requests from connecting to closing, so an additional, missing or
// reordered frame fails as well as a wrong byte.
TEST_F(FastRM40WireTest, FramesOfConnectingCalibratingAndClosing)
{
    CRM40Controller& rm40 = Start("pause 1", kOnePage);
    ASSERT_EQ(rm40.Dispatch("OpenDevice"), 0);
    ASSERT_EQ(rm40.Dispatch("Calibration"), 0);
    // Exit comes before the requests are read, because the disconnect frame is part of the
    // expected list.
    ASSERT_EQ(rm40.Dispatch("Exit"), 0);
    // Request adds the header and the length. The connect frame, for example, is 00 43 19 12 06 00
    // 00 00 01 01 01 02 01 01. The disconnect has the same code and group and differs in one byte,
    // the value 2 in place of 1 in its first field.
    EXPECT_EQ(instrument.Requests(),
              (std::vector<Frame>{
                  // connect, connection type 1
                  Request(0x19, 0x12, {0x01, 1, 1, 0x02, 1, 1}),
                  // the calibration's preparation: kind 1, option D 2
                  Request(0x1A, 0x13, {0x01, 1, 1, 0x02, 1, 1, 0x04, 1, 0, 0x05, 1, 0, 0x06, 1, 2}),
                  // calibration: kind 6
                  Request(0x1A, 0x13, {0x01, 1, 4}),
                  Request(0x0C, 0x12, {0x01}),
                  // the status flags after it
                  Request(0x0B, 0x11, {0x00}),
                  // disconnect, the connection type of the connect
                  Request(0x19, 0x12, {0x01, 1, 2, 0x02, 1, 1}),
              }));
}

// The type checked here is the one the search sees on a device, and it has to be 0. It is not the
// number in the connect frame, which is 1 in the test above, so the two constants must not be
// merged.
TEST_F(FastRM40WireTest, OnlyAnInstrumentOfConnectionTypeZeroIsConnected)
{
    // A device that states no connection is accepted like one that states 0. The values 1 and -1
    // lie on either side of 0, so a comparison with "less than" or "greater than" in place of
    // equality would fail one of them.
    const struct {
        const char* device;
        int answer;
    } cases[] = {{"device", 0},
                 {"device connection=0", 0},
                 {"device connection=1", 107},
                 {"device connection=2", 107},
                 {"device connection=-1", 107}};
    for (const auto& c : cases) {
        CRM40Controller& rm40 = Start(std::string(c.device) + ";pause 1", kOnePage);
        EXPECT_EQ(rm40.Dispatch("OpenDevice"), c.answer) << c.device;
        // The answer alone is not enough: after a 107 the instrument must also have been left
        // unconnected. The state is read before the reset, while the controller still holds its
        // connection.
        EXPECT_EQ(instrument.State("connected"), c.answer == 0 ? 1 : 0) << c.device;
        controller.reset();
    }
}

// Stands still until told to jump: the first reading after that answers
// the time before the jump, every later one the time after it. A sleep
// passes in a twentieth of its time and moves the clock on.
class JumpingClock final : public platform::Clock {
public:
    // Installs itself as the platform's clock for as long as it lives, and the destructor takes it
    // out again. Copying is deleted because the platform is given this object's address, and a
    // destroyed copy would remove the clock while the original is still in use.
    JumpingClock() { platform::SetClock(this); }
    ~JumpingClock() override { platform::SetClock(nullptr); }
    JumpingClock(const JumpingClock&) = delete;
    JumpingClock& operator=(const JumpingClock&) = delete;

    // Real time does not move this clock; a jump or a sleep does. With the clock at 1000 and a
    // jump of 999 set, the first reading gives 1000 and the next gives 1999.
    std::uint64_t NowMs() override
    {
        // The exchange reads and clears the flag in one step, so a single reading takes the jump
        // even when several threads ask at once.
        if (armed_.exchange(false))
            return now_.fetch_add(jump_);
        return now_.load();
    }
    void SleepMs(std::uint32_t ms) override
    {
        // 50 microseconds for each millisecond is a twentieth: a sleep of 20 ms takes about 1 ms.
        // The product is formed in 64 bits because a large 32-bit `ms` times 50 would wrap around.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uint64_t{ms} * 50));
        // Added after the real sleep, so other threads do not see the time as passed while this
        // one is still waiting.
        now_ += ms;
    }
    void JumpAfterNextReading(std::uint64_t ms)
    {
        // The distance is stored before the flag. In the other order, a reading on another thread
        // could find the flag set and jump by the previous distance.
        jump_ = ms;
        armed_ = true;
    }

private:
    // The time runs on from one round of a test to the next. That does no harm, since a jump is
    // relative to the time at which it is taken.
    std::atomic<std::uint64_t> now_{1000};
    std::atomic<std::uint64_t> jump_{0};
    std::atomic<bool> armed_{false};
};

class SearchWindowTest : public RM40WireTest {
protected:
    JumpingClock clock;
};

// Pins the limit from both sides: an instrument reported 999 ms after the start is found, while
// one reported at exactly 1000 ms is too late and gives 107.
TEST_F(SearchWindowTest, AnInstrumentIsFoundUpTo1000MsAfterTheSearchBegan)
{
    // The search takes its start time first; the instrument is reported
    // 300 ms of real time later, when the search's clock shows the start
    // plus the jump.
    const struct {
        std::uint64_t reportedAfterMs;
        int answer;
    } cases[] = {{999, 0}, {1000, 107}};
    for (const auto& c : cases) {
        CRM40Controller& rm40 = Start("discover 300;pause 1", kOnePage);
        // Has to stand after Start and directly before the request, because the next reading of
        // the clock uses up the jump. A reading between this line and the search's own start time
        // would put the whole jump before the search, and the 1000 case would no longer test the
        // limit.
        clock.JumpAfterNextReading(c.reportedAfterMs);
        // The 999 case leaves no room for a sleep through this clock between the start and the
        // report: even 1 ms more would bring the time to 1000, the value of the second case.
        EXPECT_EQ(rm40.Dispatch("OpenDevice"), c.answer) << c.reportedAfterMs << " ms";
        controller.reset();
    }
}

} // namespace
