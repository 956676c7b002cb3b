// Controller of the i1Pro3 on the i1iO3 table (instrument type 9): corner
// teaching, the table scan of page 0, and the booking of each line the
// back-end's worker measures.
//
// Serialisation. Lines arrive on the worker, corner answers and removal on
// the library's thread. Booking holds the base's state lock for the whole
// sequence (check, answer, page advance, CID). StartScan holds no lock while
// the back-end joins the previous worker and starts the next (a worker may
// be waiting for the state lock); it answers from the back-end's start hook,
// just before the new worker exists, so no line of the new scan is booked
// or answered before "StartScan". What the worker raises (patch counts, the
// scan speed's text, "page overflow") goes to the request thread through the
// base's back-end error path.
#pragma once

#include "backends/i1io3/Bi1iO3.h"
#include "base/ControllerBase.h"
#include "base/InstrumentEventHandlers.h"

#include <string>

class Ci1iO3Controller : public CControllerBase, public II1iO3EventHandler {
public:
    // settingsFolder holds "Debug.ini" (the program's folder by default).
    explicit Ci1iO3Controller(const InitParams& params,
                              const std::wstring& settingsFolder = std::wstring());
    ~Ci1iO3Controller() override;

    int OpenDevice() override;
    int StartScan() override;
    int Exit() override;
    int End() override;
    int Calibration() override;
    int StartMeasurePosition() override;

    void OnDisconnectDevice(int code) override;
    int OnScanLine(int code, int pass, int passCount, SpectrumList& spectra) override;
    void OnMeasurePosition(int code, int cornerCount) override;

private:
    int BookScanLine(int code, const SpectrumList& spectra);

    CBi1iO3 backend_;
};
