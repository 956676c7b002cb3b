/*
 * Puts a fast clock in place of the platform's and turns the simulated instrument's trace file
 * back into byte frames. Load names the trace file ahead of the scenario, Requests parses that
 * file, and LineModes filters the result.
 */
#include "Rm40Fixture.h"

#include "Helpers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace rm40test {

FastClock::FastClock()
{
    platform::SetClock(this);
}

FastClock::~FastClock()
{
    // This does not bring back a clock installed earlier, so two of these must not be nested.
    platform::SetClock(nullptr);
}

std::uint64_t FastClock::NowMs()
{
    // Milliseconds are cut to whole numbers before scaling, so the time moves in steps of 20: 3.7
    // ms gives 60.
    const auto real = std::chrono::steady_clock::now() - origin_;
    return static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::milliseconds>(real).count()) *
           kFactor;
}

void FastClock::SleepMs(std::uint32_t ms)
{
    // Microseconds keep short sleeps from rounding to nothing: 10 ms becomes 500 µs.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uint64_t{ms} * 1000 / kFactor));
}

void Instrument::Load(const std::string& scenario)
{
    const std::string trace = (folder_.Path() / "rm40-trace.txt").string();
    controls_.Load("trace " + trace + ";" + scenario);
}

std::vector<std::vector<std::uint8_t>> Instrument::Requests() const
{
    std::vector<std::vector<std::uint8_t>> out;
    std::istringstream lines(corvid::test::ReadRaw(folder_.Path() / "rm40-trace.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "request")
            continue;
        std::vector<std::uint8_t> frame;
        while (words >> word)
            frame.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        out.push_back(frame);
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> Instrument::LineModes() const
{
    std::vector<std::vector<std::uint8_t>> out;
    // The size test comes first, as it makes index 10 valid.
    for (auto& frame : Requests())
        if (frame.size() > 10 && frame[2] == 0x1A && frame[3] == 0x13 && frame[8] == 1 &&
            frame[10] == 5)
            out.push_back(frame);
    return out;
}

} // namespace rm40test
