#include "backends/i1pro3/I1Pro3Controller.h"

#include "base/AnswerWriters.h"
#include "corvid/Log.h"
#include "traced/Exceptions.h"

Ci1Pro3Controller::Ci1Pro3Controller(const InitParams& params)
    : CControllerBase(params), backend_(this)
{
}

Ci1Pro3Controller::~Ci1Pro3Controller()
{
    // No line may arrive while this controller and its base are taken apart.
    backend_.DetachEvents();
}

int Ci1Pro3Controller::OpenDevice()
{
    return Answer(L"OpenDevice", backend_.OpenDevice());
}

int Ci1Pro3Controller::StartScan()
{
    return StartScanHoldingState([this] {
        if (pages_.empty())
            throw traced::logic_error("Chart information is empty.");
        const int code =
            backend_.StartScan(static_cast<unsigned int>(pages_.front().patchesPerLine));
        WriteResultValue(L"StartScan", code, backend_.IsSingleScan() ? 2 : 1);
        return code;
    });
}

int Ci1Pro3Controller::Exit()
{
    backend_.CloseDevice();
    return 0;
}

int Ci1Pro3Controller::End()
{
    backend_.EndScan();
    return Answer(L"End", 0);
}

int Ci1Pro3Controller::Calibration()
{
    return Answer(L"Calibration", backend_.Calibration());
}

void Ci1Pro3Controller::OnDisconnectDevice(int)
{
    WriteResult(L"DisconnectDevice", 107);
}

int Ci1Pro3Controller::OnScanLine(int code, int pass, int passCount, SpectrumList& spectra)
{
    return RunBackendStep([&] { return BookScanLine(code, pass, passCount, spectra); });
}

int Ci1Pro3Controller::BookScanLine(int code, int pass, int passCount, const SpectrumList& spectra)
{
    const StateLock lock = LockState();
    // The operator passed once more after the last page (an extra swipe, or
    // a re-measure because the light showed failure): nothing is left to
    // book until the host starts a new scan. The light shows success: the
    // sheet needs no further pass.
    if (ScanComplete()) {
        CORVID_LOG("Ci1Pro3Controller::OnScanLine",
                   "pass after the completed scan ignored until the next StartScan");
        return 0;
    }
    const ChartPage& page = CurrentPage();
    if (code == 0 && pass == passCount &&
        spectra.size() != static_cast<std::size_t>(page.patchesPerLine))
        code = 105;
    const int booked = BookLine(code, RecordsOfLine(page, spectra), pass, passCount);
    if (booked != 0)
        return booked;
    const PageAdvance advance = AdvancePage(acceptedLinesOnPage_);
    if (advance.scanComplete)
        return advance.finishCode;
    if (advance.pageComplete)
        backend_.SetExpectedSamples(static_cast<unsigned int>(CurrentPage().patchesPerLine));
    return 0;
}
