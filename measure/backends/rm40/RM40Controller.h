// Controller of the maker's RM-40 (instrument type 10): the requests of the
// controller base on top of the back-end, the parameters of the next line
// the instrument is armed with, and the booking of each measured line.
//
// Lines arrive on the back-end's worker. Booking holds the base's state lock
// for the whole sequence (check, answer, page advance, CID), and StartScan
// holds it from resetting the counters until its answer is out, so no line
// of the new scan is booked or answered before it; StartScan first stops the
// previous scan's worker without the lock, since that worker may be waiting
// for it, and under the lock only arms (the back-end's ArmFirstLine waits for
// no thread). No other request holds the state lock while it calls the
// back-end: the back-end's worker holds its own lock while it books a line,
// and nothing here joins or waits for a thread while holding a lock. What
// booking raises ("page overflow" for a line past the last page) goes to the
// request thread through the base's back-end error path.
#pragma once

#include "backends/rm40/BRM40.h"
#include "backends/rm40/ReferenceColours.h"
#include "base/ControllerBase.h"
#include "base/InstrumentEventHandlers.h"

class CRM40Controller : public CControllerBase, public IRM40EventHandler {
public:
    explicit CRM40Controller(const InitParams& params);
    ~CRM40Controller() override;

    int OpenDevice() override;
    int StartScan() override;
    int Exit() override;
    int End() override;
    int Calibration() override;
    // The eight reference colours of a line (lines already accepted on the
    // page), from the table of this model.
    virtual ReferenceLine GetReferenceColours(int line);

    int OnDisconnectDevice(int code) override;
    int OnScanLine(int code, SpectrumList& spectra) override;
    void GetLineParameters(int& lineNumber, int& patchCount,
                           LineReferences& referenceColours) override;

protected:
    CBRM40 backend_;

private:
    int BookScanLine(int code, const SpectrumList& spectra);
};
