// The simulated RM-40 itself: it takes the bytes the program writes, answers
// every complete request frame as the instrument would, and keeps its state
// (connection, measurement mode, calibration, the cache of results).
#pragma once

#include "Noise.h"
#include "Scenario.h"

#include <cstdint>
#include <vector>

namespace orveliosim {

// What a request set going, for the library to carry out in time.
struct Effects {
    bool calibrationStarted = false;
    bool measurementStarted = false;
    bool notified = false;
    bool accepted = false; // the notified outcome
    bool modeSet = false;
};

struct LinePosition {
    int page = 0;
    int line = 0;
};

class Rm40Instrument {
public:
    Rm40Instrument(Scenario& scenario, xritesim::Noise& noise)
        : scenario_(&scenario), noise_(&noise)
    {
    }

    // Appends the replies of the requests completed by these bytes.
    void Receive(const std::uint8_t* bytes, std::size_t count, std::vector<Bytes>& replies,
                 Effects& effects);

    void FinishCalibration();
    // Fills the cache with the line the operator holds the instrument over.
    void FinishMeasurement(const LinePosition& position);

    // The request frames received since the last call, whole, in order.
    std::vector<Bytes> TakeRequests() { return std::move(requests_); }
    bool Connected() const { return connected_; }
    // A line mode set since the last outcome, nothing being measured.
    bool ReadyForLine() const { return connected_ && lineMode_ && modeFresh_ && !measuring_; }
    int calibrations = 0;

private:
    Bytes Answer(std::uint8_t code, std::uint8_t group, const Bytes& payload, Effects& effects);
    Bytes Word(std::uint8_t code, const char* request, bool ok);
    bool SetMode(const Bytes& payload);
    Bytes StatusReply() const;

    Scenario* scenario_;
    xritesim::Noise* noise_;
    Bytes inbox_;
    std::vector<Bytes> requests_;
    bool connected_ = false;
    bool lineMode_ = false;
    bool modeFresh_ = false;
    bool measuring_ = false;
    int count_ = 0;
    int lineNumber_ = 0;
    std::uint64_t statusBits_ = 0;
    Bytes cache_;
};

// A frame: 00 43 code group, the payload length (little-endian), payload.
Bytes MakeFrame(std::uint8_t code, std::uint8_t group, const Bytes& payload);

} // namespace orveliosim
