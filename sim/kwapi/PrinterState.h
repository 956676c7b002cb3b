// The simulated printer's answers: its status text and block, its replies
// to commands, and the CID slots it keeps across connections and processes
// in "<state folder>/<printer>.slots".
#pragma once

#include "PrinterConfig.h"

#include <optional>

namespace kwapisim {

// "@BDC ST2\r\n", then the block: a 16-bit little-endian length and the
// fields 0x01, 0x02, 0x04, 0x0F, 0x19 (while a job is shown), 0x1F or 0x40,
// 0x27 (when set).
Bytes StatusText(const PrinterConfig& config, const std::string& currentJob);

// The reply to a command, without the reply marker; nullopt when the
// printer answers nothing.
std::optional<Bytes> AnswerCommand(const std::string& printerName, const Bytes& command,
                                   const PrinterConfig& config);

} // namespace kwapisim
