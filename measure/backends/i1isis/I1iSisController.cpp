#include "backends/i1isis/I1iSisController.h"

#include "backends/i1isis/ChartLayout.h"
#include "base/AnswerWriters.h"

Ci1iSisController::Ci1iSisController(const InitParams& params)
    : CControllerBase(params), backend_(this)
{
}

Ci1iSisController::~Ci1iSisController()
{
    // No row may arrive while this controller and its base are taken apart.
    backend_.StopWorker();
}

int Ci1iSisController::OpenDevice()
{
    return Answer(L"OpenDevice", backend_.OpenDevice());
}

int Ci1iSisController::StartScan()
{
    return StartScanAnsweredByHook([this] { backend_.StopWorker(); },
                                   [this](const std::function<void()>& started) {
                                       const std::optional<ChartLayout> layout =
                                           ReadChartLayout(params_.chartNumber);
                                       return layout ? backend_.StartScan(*layout, started) : 4;
                                   },
                                   [](int code) { WriteResult(L"StartScan", code); });
}

int Ci1iSisController::Exit()
{
    backend_.CloseDevice();
    return 0;
}

int Ci1iSisController::End()
{
    backend_.EndScan();
    return Answer(L"End", 0);
}

void Ci1iSisController::OnDisconnectDevice(int code)
{
    RunBackendStep([&] {
        const StateLock lock = LockState();
        return Answer(L"DisconnectDevice", code);
    });
}

int Ci1iSisController::OnFeed(int code)
{
    return RunBackendStep([&] {
        const StateLock lock = LockState();
        return Answer(L"Feed", code);
    });
}

int Ci1iSisController::OnScanRow(int code, int row, SpectrumList& spectra)
{
    return RunBackendStep([&] { return BookScanRow(code, row, spectra); });
}

int Ci1iSisController::BookScanRow(int code, int row, const SpectrumList& spectra)
{
    const StateLock lock = LockState();
    const ChartPage& page = CurrentPage();
    // A row crosses all lines, so its length is compared with lineCount, not patchesPerLine: a
    // page of 10 lines needs 10 spectra.
    if (code == 0 && spectra.size() != static_cast<std::size_t>(page.lineCount))
        code = 105;
    std::vector<MeasureRecord> records;
    records.reserve(spectra.size());
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        records.push_back(MeasureRecord{static_cast<int>(i), row, spectra[i]});
        StoreResult(records.back());
    }
    const int booked = BookLine(code, records, 1, 1);
    if (booked != 0)
        return booked;
    if (acceptedLinesTotal_ == page.patchesPerLine) {
        // Written before the index moves on, as it names the page just finished. With a single
        // page the index then goes from 0 to 1, equals the page count and ends the scan.
        WriteScanPageResult(0, pageIndex_);
        acceptedLinesOnPage_ = 0;
        ++pageIndex_;
        if (static_cast<std::size_t>(pageIndex_) == pages_.size())
            return FinishScan();
    }
    return 0;
}
