#include "backends/i1io3/I1iO3Controller.h"

#include "base/AnswerWriters.h"
#include "traced/Exceptions.h"

Ci1iO3Controller::Ci1iO3Controller(const InitParams& params, const std::wstring& settingsFolder)
    : CControllerBase(params), backend_(this, settingsFolder)
{
    backend_.SetStepRunner(
        [this](const std::function<int()>& step) { return RunBackendStep(step); });
}

Ci1iO3Controller::~Ci1iO3Controller()
{
    // Neither a line nor an event may arrive while this controller and its
    // base are taken apart.
    backend_.DetachEvents();
    backend_.StopWorker();
}

int Ci1iO3Controller::OpenDevice()
{
    const int code = backend_.OpenDevice();
    WriteResult(L"OpenDevice", code);
    return code;
}

int Ci1iO3Controller::StartScan()
{
    // No lock is held while the previous worker is joined (it may be waiting
    // for the state lock to book a line) nor across the back-end's start.
    backend_.StopWorker();
    int patchesPerLine = 0;
    int lineCount = 0;
    {
        const StateLock lock = LockState();
        ResetScan();
        if (pages_.empty())
            throw traced::logic_error("Chart information is empty.");
        patchesPerLine = pages_.front().patchesPerLine;
        lineCount = pages_.front().lineCount;
    }
    bool answered = false;
    const auto answer = [&](int code) {
        WriteResultValue(L"StartScan", code, 1);
        answered = true;
    };
    const int code = backend_.StartTableScan(patchesPerLine, lineCount, [&] { answer(0); });
    if (!answered)
        answer(code);
    return code;
}

int Ci1iO3Controller::StartMeasurePosition()
{
    const int code = backend_.StartMeasurePosition();
    WriteResult(L"StartMeasurePosition", code);
    return code;
}

int Ci1iO3Controller::Exit()
{
    backend_.CloseDevice();
    return 0;
}

int Ci1iO3Controller::End()
{
    backend_.EndScan();
    WriteResult(L"End", 0);
    return 0;
}

int Ci1iO3Controller::Calibration()
{
    const int code = backend_.Calibration();
    WriteResult(L"Calibration", code);
    return code;
}

void Ci1iO3Controller::OnDisconnectDevice(int code)
{
    WriteResult(L"DisconnectDevice", code);
}

void Ci1iO3Controller::OnMeasurePosition(int code, int cornerCount)
{
    WriteResultValue(L"MeasurePositionResult", code, cornerCount);
}

int Ci1iO3Controller::OnScanLine(int code, int, int, SpectrumList& spectra)
{
    return RunBackendStep([&] { return BookScanLine(code, spectra); });
}

int Ci1iO3Controller::BookScanLine(int code, const SpectrumList& spectra)
{
    const StateLock lock = LockState();
    const ChartPage& page = CurrentPage();
    // The table always measures a line in one pass.
    if (code == 0 && spectra.size() != static_cast<std::size_t>(page.patchesPerLine))
        code = 105;
    const int booked = BookLine(code, RecordsOfLine(page, spectra), 1, 1);
    if (booked != 0)
        return booked;
    const PageAdvance advance = AdvancePage(acceptedLinesTotal_);
    return advance.scanComplete ? advance.finishCode : 0;
}
