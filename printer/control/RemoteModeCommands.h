// The printer's remote-mode command language: the maintenance sequences
// spooled as raw data, and the command asking for the firmware version.
#pragma once

#include <cstdint>
#include <vector>

namespace Sotal {

// The printer's remote-mode command sequences, spooled as raw data.
const std::vector<std::uint8_t>& HeadCleaningSequence();
const std::vector<std::uint8_t>& NozzleCheckSequence();
// The command asking for the firmware version ("vi", parameter 00).
const std::vector<std::uint8_t>& FirmwareVersionCommand();

} // namespace Sotal
