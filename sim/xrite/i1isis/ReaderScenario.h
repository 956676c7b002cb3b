// What the i1iSis stand-in simulates: the sheet the operator feeds, when and
// how often, the reader's connection and the faults to inject. Read from a
// scenario text (see sim/README.md for every statement).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xritesim {

// A call made to fail: call is the function name without "ISIS_", key an
// option key (empty: any), times how often (negative: always).
struct ReaderFailure {
    std::string call;
    std::string key;
    int status = 1;
    int times = -1;
};

struct ReaderScenario {
    std::string chart = "1"; // a chart number of the chart stand-in, or a chart file
    std::string printed;     // the raster file of the printed sheet, if any
    int feedMs = 1000;       // from the program's first sheet poll to the sheet being in
    int feeds = -1;          // sheets the operator feeds (negative: one for every read)
    bool connected = true;   // at the start
    std::string loseCall;    // the reader is lost at the n-th call of ISIS_<loseCall>
    int loseAt = 0;
    double noise = 0.2; // percent reflectance
    std::uint64_t seed = 1;
    std::vector<ReaderFailure> failures;
    std::string tracePath;
};

// Fills scenario from the text; false with error naming the faulty statement.
bool ParseReaderScenario(const std::string& text, ReaderScenario& scenario, std::string& error);

} // namespace xritesim
