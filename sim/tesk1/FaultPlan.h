// Faults the chart library stand-in injects for tests, read from the
// environment variable TESK1_SIM_FAULTS (see sim/README.md); a changed value
// takes effect at the next call, with its call counts from zero:
//   TSKG_<Export>=<status>[@<n>]   the export answers <status> (decimal or
//                                  0x hex) from its n-th call on (default 1)
//   chart=page0 | chart=coordinate | chart=unfilled | chart=oversized |
//   chart=lastline | chart=vast
//                                  the chart information is made inconsistent
//   chart=shortpage                the last page's last line is left out
//   verdict=<v>                    every line check answers verdict <v>
// Entries are separated by ";".
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tesk1sim {

enum class ChartFault {
    None,
    PageZero,
    Coordinate,
    Unfilled,
    Oversized,
    LastLine,
    Vast,
    ShortPage
};

class FaultPlan {
public:
    static FaultPlan FromText(const std::string& text);
    // The plan of the environment's current value.
    static std::shared_ptr<FaultPlan> Current();

    // Counts the call; the status to answer instead of running the export.
    std::optional<std::int32_t> OnCall(const std::string& exportName);
    ChartFault Chart() const { return chart_; }
    std::optional<std::int32_t> Verdict() const { return verdict_; }

private:
    struct StatusFault {
        std::int32_t status = 0;
        int fromCall = 1;
    };

    std::map<std::string, StatusFault> statuses_;
    std::map<std::string, std::atomic<int>> calls_;
    ChartFault chart_ = ChartFault::None;
    std::optional<std::int32_t> verdict_;
};

} // namespace tesk1sim
