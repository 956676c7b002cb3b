// The watches of a print: how long the job may take to reach the printer and
// how often the printer is asked while it does, and while it prints. Only
// the printer operations and their tests look at them.
#pragma once

#include <cstdint>

namespace Sotal {

constexpr std::uint64_t kArrivalTimeoutMs = 120000;
constexpr std::uint32_t kArrivalPollMs = 1000;
constexpr std::uint32_t kCompletionPollMs = 5000;

} // namespace Sotal
