#include "backends/i1io3/I1iO3Controller.h"

#include "base/AnswerWriters.h"
#include "traced/Exceptions.h"

Ci1iO3Controller::Ci1iO3Controller(const InitParams& params, const std::wstring& settingsFolder)
    : CControllerBase(params), backend_(this, settingsFolder)
{
    // The stored function holds a pointer to this controller, so the worker must have stopped
    // before the controller goes; the destructor sees to that.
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
    return Answer(L"OpenDevice", backend_.OpenDevice());
}

int Ci1iO3Controller::StartScan()
{
    return StartScanAnsweredByHook([this] { backend_.StopWorker(); },
                                   [this](const std::function<void()>& started) {
                                       if (pages_.empty())
                                           throw traced::logic_error("Chart information is empty.");
                                       return backend_.StartTableScan(pages_.front().patchesPerLine,
                                                                      pages_.front().lineCount,
                                                                      started);
                                   },
                                   [](int code) { WriteResultValue(L"StartScan", code, 1); });
}

int Ci1iO3Controller::StartMeasurePosition()
{
    return Answer(L"StartMeasurePosition", backend_.StartMeasurePosition());
}

int Ci1iO3Controller::Exit()
{
    // The close code is dropped and nothing is written: Exit returns 0 even when closing fails.
    backend_.CloseDevice();
    return 0;
}

int Ci1iO3Controller::End()
{
    backend_.EndScan();
    return Answer(L"End", 0);
}

int Ci1iO3Controller::Calibration()
{
    return Answer(L"Calibration", backend_.Calibration());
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

// A failing code is kept as it came; the count is checked only for code 0. With 20 patches per
// line, 19 spectra turn 0 into 105.
int Ci1iO3Controller::BookScanLine(int code, const SpectrumList& spectra)
{
    const StateLock lock = LockState();
    const ChartPage& page = CurrentPage();
    // The table always measures a line in one pass.
    if (code == 0 && spectra.size() != static_cast<std::size_t>(page.patchesPerLine))
        code = 105;
    // A nonzero answer returns before AdvancePage, so a line that was not taken cannot complete a
    // page.
    const int booked = BookLine(code, RecordsOfLine(page, spectra), 1, 1);
    if (booked != 0)
        return booked;
    const PageAdvance advance = AdvancePage(acceptedLinesTotal_);
    return advance.scanComplete ? advance.finishCode : 0;
}
