#include "backends/rm40/RM40Controller.h"

#include "base/AnswerWriters.h"

CRM40Controller::CRM40Controller(const InitParams& params) : CControllerBase(params), backend_(this)
{
}

CRM40Controller::~CRM40Controller()
{
    // No line may arrive while this controller and its base are taken apart.
    backend_.StopWorker();
}

int CRM40Controller::OpenDevice()
{
    return Answer(L"OpenDevice", backend_.OpenDevice());
}

int CRM40Controller::StartScan()
{
    // Arming waits for no thread: it runs under the state lock.
    return StartScanHoldingState([this] { backend_.StopWorker(); },
                                 [this] { return Answer(L"StartScan", backend_.ArmFirstLine()); });
}

int CRM40Controller::Exit()
{
    backend_.CloseDevice();
    return 0;
}

int CRM40Controller::End()
{
    backend_.EndScan();
    return Answer(L"End", 0);
}

int CRM40Controller::Calibration()
{
    return Answer(L"Calibration", backend_.Calibration());
}

ReferenceLine CRM40Controller::GetReferenceColours(int line)
{
    // A negative line counts as 0, and a line past the end of the table starts again at its first
    // entry.
    return ReferenceTableOf(
        params_.modelCode)[static_cast<std::size_t>((line >= 0 ? line : 0) % kReferenceLines)];
}

int CRM40Controller::OnDisconnectDevice(int)
{
    // Comes on the SDK's event thread under its device lock: no state lock.
    return Answer(L"DisconnectDevice", CBRM40::kInstrumentGone);
}

void CRM40Controller::GetLineParameters(int& lineNumber, int& patchCount,
                                        LineReferences& referenceColours)
{
    RunBackendStep([&] {
        // StartScan already holds this lock when the first line is armed on its thread, so the
        // lock must allow being taken again.
        const StateLock lock = LockState();
        const int line = acceptedLinesOnPage_;
        lineNumber = line + 1;
        patchCount = CurrentPage().patchesPerLine;
        referenceColours = LineReferencesOf(params_.modelCode, line, patchCount);
        return 0;
    });
}

int CRM40Controller::OnScanLine(int code, SpectrumList& spectra)
{
    return RunBackendStep([&] { return BookScanLine(code, spectra); });
}

int CRM40Controller::BookScanLine(int code, const SpectrumList& spectra)
{
    const StateLock lock = LockState();
    const ChartPage& page = CurrentPage();
    const int booked = BookLine(code, RecordsOfLine(page, spectra), 1, 1);
    if (booked != 0)
        return booked;
    const PageAdvance advance = AdvancePage(acceptedLinesOnPage_);
    if (!advance.scanComplete)
        return 0;
    // No page is left to arm, whether or not the CID was written: the
    // instrument stays connected and calibrated for the next StartScan.
    backend_.EndScan();
    return advance.finishCode;
}
