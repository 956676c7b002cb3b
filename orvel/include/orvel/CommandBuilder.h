// Request frames of the instrument, with the settings checked against their
// allowed values. An empty frame means an argument is not allowed.
#pragma once

#include "orvel/Protocol.h"

namespace ORVEL {

// 0x00 0x43 code group, the payload length (4 bytes, little-endian), payload.
Bytes BuildFrame(std::uint8_t code, std::uint8_t group, const Bytes& payload);

class CommandBuilder {
public:
    virtual ~CommandBuilder() = default;

    // connectionType 1 or 2.
    Bytes Connect(std::int32_t connectionType) const;
    // Repeats whatever type the connection was made with.
    Bytes Disconnect(std::int32_t connectionType) const;
    Bytes Calibrate() const;
    Bytes Measure() const;
    // 1 success, 0 failure.
    Bytes Notify(std::int32_t success) const;
    Bytes GetStatus() const;
    Bytes ResultSize() const;
    Bytes ResultData() const;
    Bytes SetMode(const MeasurementModeSettings& settings) const;
    // One byte: the reply was read, or the exchange failed.
    Bytes Acknowledge(bool replyRead) const;

private:
    bool AppendModeItem(std::uint8_t item, const MeasurementModeSettings& settings,
                        Bytes& payload) const;

    double optionFLow_ = 0.0;
    double optionFHigh_ = 20.0;
    std::int32_t optionGLow_ = 1;
    std::int32_t optionGHigh_ = 4;
};

} // namespace ORVEL
