// Controller of the i1iSis chart reader (instrument type 7): the requests of
// the controller base on top of the back-end, and the booking of each row the
// reader measures. An i1iSis row holds one patch of every chart line, so a
// row's spectra become one record per line at the row's patch position.
//
// The reader's worker calls in from its own thread. Every handler slot holds
// the base's state lock for its whole sequence. StartScan holds no lock
// while the back-end joins the previous read's worker or starts the next (a
// worker may be waiting for the state lock); it answers from the back-end's
// start hook, before the new worker exists, so no answer of the new read
// comes before it. What booking raises
// ("page overflow" for a row past the last page) goes to the request thread
// through the base's back-end error path.
#pragma once

#include "backends/i1isis/Bi1iSis.h"
#include "base/ControllerBase.h"
#include "base/InstrumentEventHandlers.h"

class Ci1iSisController : public CControllerBase, public II1ISisEventHandler {
public:
    explicit Ci1iSisController(const InitParams& params);
    ~Ci1iSisController() override;

    int OpenDevice() override;
    int StartScan() override;
    int Exit() override;
    int End() override;

    void OnDisconnectDevice(int code) override;
    int OnFeed(int code) override;
    int OnScanRow(int code, int row, SpectrumList& spectra) override;

private:
    int BookScanRow(int code, int row, const SpectrumList& spectra);

    CBi1iSis backend_;
};
