// Controller of the hand-held i1Pro3 (instrument type 8): the requests of
// the controller base on top of the back-end, and the booking of each line
// the operator scans into the chart's pages.
//
// Lines arrive on the instrument library's thread. Booking holds the base's
// state lock for the whole sequence (check, answer, page advance, CID), and
// StartScan holds it while it resets the counters and arms the back-end, so
// the two never interleave. Passes after the last page are ignored until
// the next StartScan. What booking raises goes to the request thread through
// the base's back-end error path.
#pragma once

#include "backends/i1pro3/Bi1Pro3.h"
#include "base/ControllerBase.h"
#include "base/InstrumentEventHandlers.h"

class Ci1Pro3Controller : public CControllerBase, public II1Pro3EventHandler {
public:
    explicit Ci1Pro3Controller(const InitParams& params);
    ~Ci1Pro3Controller() override;

    int OpenDevice() override;
    int StartScan() override;
    int Exit() override;
    int End() override;
    int Calibration() override;

    void OnDisconnectDevice(int code) override;
    int OnScanLine(int code, int pass, int passCount, SpectrumList& spectra) override;

private:
    int BookScanLine(int code, int pass, int passCount, const SpectrumList& spectra);

    CBi1Pro3 backend_;
};
