// The records of the instrument's byte protocol: measurement settings, the
// device status and the decoded measurement results, and the fixed facts of
// the frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ORVEL {

using Bytes = std::vector<std::uint8_t>;

namespace Frame {
inline constexpr std::uint8_t kStartByte = 0x00;
inline constexpr std::uint8_t kMarker = 0x43;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kReplyRead = 0xFF;
inline constexpr std::uint8_t kReplyFailed = 0xFE;
} // namespace Frame

// (code, group) of each request and of its reply.
struct Command {
    std::uint8_t code;
    std::uint8_t requestGroup;
    std::uint8_t replyGroup;
};
namespace Commands {
inline constexpr Command kConnection{0x19, 0x12, 0x01};
inline constexpr Command kCalibrate{0x0C, 0x12, 0x01};
inline constexpr Command kMeasure{0x01, 0x12, 0x01};
inline constexpr Command kNotify{0x1C, 0x13, 0x01};
inline constexpr Command kSetMode{0x1A, 0x13, 0x01};
inline constexpr Command kGetStatus{0x0B, 0x11, 0x01};
inline constexpr Command kResultSize{0x05, 0x10, 0x00};
inline constexpr Command kResultData{0x05, 0x11, 0x01};
} // namespace Commands

// Reply sizes, header included.
inline constexpr std::size_t kWordReplySize = 10;
inline constexpr std::size_t kStatusReplySize = 33;
inline constexpr std::size_t kResultSizeReplySize = 12;
inline constexpr std::size_t kRecordSize = 144;
inline constexpr int kSpectrumValues = 31; // 400 nm to 700 nm in 10 nm steps
inline constexpr int kReferenceColours = 24;

struct MeasurementModeSettings {
    std::int32_t kind;    // 1..7
    std::int32_t optionA; // 0, 1
    std::int32_t optionB; // 0..2
    std::int32_t optionC; // 0, 1, 2, 17, 18, 19, 23..28
    std::int32_t optionD; // 2, 10
    std::int32_t optionE; // 0..3
    double optionF;       // 0.0..20.0
    std::int32_t optionG; // 1..4
    std::int32_t count;   // 1..18
    std::int32_t optionH; // 1..80
    std::int32_t optionJ; // 0, 1
    double referenceColours[kReferenceColours][3];
    std::int32_t lineNumber; // 1..65535
};

struct DeviceStatus {
    std::uint32_t word1;
    std::uint64_t statusBits; // bit i is flag i
    std::uint32_t word3;
    std::uint32_t word4;
    std::uint32_t word5;
    std::uint32_t word6;
};

struct ColorMeasurementResult {
    std::uint32_t word0;
    std::uint32_t word1;
    std::uint32_t word2;
    std::uint32_t word3;
    std::uint32_t word4;
    std::uint32_t word5;
    std::uint32_t word6;
    double spectrum[kSpectrumValues]; // 400 nm first
    std::int32_t lastWavelength;      // 700
    std::int32_t firstWavelength;     // 400
    std::uint32_t wordA;
    std::uint32_t wordE;
    std::uint32_t wordF;
    std::uint32_t wordG;
    std::uint32_t wordH;
    std::uint32_t wordB;
    std::uint32_t wordC;
    std::uint32_t wordD;
};

} // namespace ORVEL
