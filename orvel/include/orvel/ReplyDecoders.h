// Decoders of the instrument's replies. Each checks the frame (start byte,
// marker, code and group, a length that fits what was received) and answers
// 0, or 6 when the reply is rejected. None reads past the bytes it is given.
#pragma once

#include "orvel/Protocol.h"

#include <cstdint>
#include <string>

namespace ORVEL {

// The payload of an accepted frame; false when the frame is rejected.
bool AcceptReply(const Bytes& reply, const Command& command, Bytes& payload);

// The reply word ("OK", "NG", "TO" or whatever the instrument sent).
int DecodeStatusWord(const Bytes& reply, const Command& command, std::string& word);

// The byte count S of the stored results; replySize is S + 8, the size of
// the result-data reply to expect.
int DecodeResultSize(const Bytes& reply, std::uint32_t& storedBytes, std::uint64_t& replySize);

// Records into results[0 .. capacity); 6 unless the payload is a whole,
// non-zero number of records that fits.
int DecodeResultData(const Bytes& reply, ColorMeasurementResult* results, std::size_t capacity);

// Status items into a zeroed record. A status-bits value wider than 64 bits
// is refused unless the excess leading bytes are zero.
int DecodeDeviceStatus(const Bytes& reply, DeviceStatus& status);

// One 144-byte record.
void DecodeRecord(const std::uint8_t* record, ColorMeasurementResult& result);

} // namespace ORVEL
