// The part of every instrument controller that does not depend on the
// instrument: the chart and its pages, the progress of a scan, the measured
// spectra, the request table, the chart information file, the line check and
// the CID file.
//
// Threads. Requests run on the request thread; back-ends report lines from
// threads of their own. The scan state (page index, the two line counters
// and the result store) is guarded by one recursive lock: a controller's
// line slot holds LockState() for its whole booking sequence, and requests
// that touch the state take it too. Never hold it while joining a back-end
// thread or waiting for one: that thread may be waiting for the lock.
//
// Errors on back-end threads. Wrap every entry from a back-end thread in
// RunBackendStep: whatever escapes the step ends the program as an exception
// of a request does: the request thread deletes the controller (closing the
// instrument) before its next read, and the last answer follows. A
// controller's destructor must stop its back-end threads before the base
// goes, so that none is left inside it.
#pragma once

#include "base/ChartPage.h"
#include "base/FatalErrorRelay.h"
#include "base/InitParams.h"
#include "base/MeasureRecord.h"
#include "base/ResultStore.h"
#include "chartlib/Tesk1.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CControllerBase {
public:
    // The code a back-end step answers after it failed fatally.
    static constexpr int kBackendFailureCode = 99;

    // Builds the chart library adapter (its errors propagate) and reads the
    // chart's pages.
    explicit CControllerBase(const InitParams& params);
    virtual ~CControllerBase();

    CControllerBase(const CControllerBase&) = delete;
    CControllerBase& operator=(const CControllerBase&) = delete;

    // True when a probe file can be created in the work folder and the chart
    // has at least one page.
    bool CheckReady();
    bool IsRunning() const { return running_.load(); }
    // Runs the request named by the whole line; "99,UnknownRequest" else.
    int Dispatch(const std::string& line);

    // Where the request loop receives errors of back-end threads.
    void SetFatalErrorSink(const FatalErrorRelay::Sink& sink) { fatal_.Attach(sink); }
    std::exception_ptr PendingFatalError() const { return fatal_.Pending(); }

    virtual int OpenDevice() = 0;
    virtual int StartScan() = 0;
    // Closes the device; writes no answer.
    virtual int Exit() = 0;
    virtual int End() = 0;
    virtual int Calibration();
    virtual int StartMeasurePosition();

protected:
    using StateLock = std::unique_lock<std::recursive_mutex>;

    // Writes the request's answer line with the code and hands the code
    // back: the end of every request that answers what its step returned.
    static int Answer(const wchar_t* request, int code);

    // StartScan of a back-end whose start waits for no thread: the state
    // lock is held from resetting the counters until start has written the
    // answer, so no line of the new scan is booked or answered before it.
    // start returns the answer's code.
    template <typename Start> int StartScanHoldingState(Start&& start)
    {
        const StateLock lock = LockState();
        ResetScan();
        return start();
    }
    // The same for a back-end with a worker: stopWorker first ends the last
    // scan's worker with no lock held (it may be waiting for the state lock
    // to book a line).
    template <typename Stop, typename Start>
    int StartScanHoldingState(Stop&& stopWorker, Start&& start)
    {
        stopWorker();
        return StartScanHoldingState(std::forward<Start>(start));
    }
    // StartScan of a back-end that joins the last worker and starts the
    // next itself: no lock is held while stopWorker and start run. start
    // gets a hook that it calls just before its new worker exists; the
    // answer is written (by answer, with 0) there, so no line of the new
    // scan comes before it, or with start's code after it when the hook
    // never ran.
    template <typename Stop, typename Start, typename Write>
    int StartScanAnsweredByHook(Stop&& stopWorker, Start&& start, Write&& answer)
    {
        stopWorker();
        ResetScan();
        bool answered = false;
        const int code = start([&] {
            answer(0);
            answered = true;
        });
        if (!answered)
            answer(code);
        return code;
    }

    // Answer steps of the derived controllers.
    int GetChartInfo();
    int BookLine(int code, const std::vector<MeasureRecord>& records, int pass, int passCount);
    int FinishScan();
    void WriteScanPageResult(int code, int pageIndex);
    void StoreResult(const MeasureRecord& record);
    int BuildCid(const std::wstring& prefix, std::wstring& path);

    StateLock LockState() const { return StateLock(stateMutex_); }
    // Page 0, no lines accepted: the start of a scan. The result store is
    // made room for the whole chart at once, so that booking costs the same
    // per record from the first line to the last.
    void ResetScan();
    // From the completion of the last page (ScanComplete written, whatever
    // its code) to the next ResetScan: a pass in this time has nothing left
    // to be booked into.
    bool ScanComplete() const;
    // The page being measured; traced::logic_error "page overflow" when the
    // last page is already complete.
    const ChartPage& CurrentPage() const;
    // One record per spectrum: the line accepted next on the page, patch
    // positions from the page's first on.
    std::vector<MeasureRecord> RecordsOfLine(const ChartPage& page,
                                             const SpectrumList& spectra) const;

    struct PageAdvance {
        bool pageComplete = false; // ScanPageResult was written, the next page is current
        bool scanComplete = false; // that was the last page: FinishScan ran
        int finishCode = 0;        // its result
    };
    // When linesCounted (the counter the controller compares) reaches the
    // current page's line count: the page line, the next page, and after
    // the last page FinishScan.
    PageAdvance AdvancePage(int linesCounted);

    // Runs one step of a back-end thread. What the step raises goes to the
    // request thread (see above); the step then answers failureCode, as does
    // every later step, without running.
    template <typename Step> int RunBackendStep(Step&& step, int failureCode = kBackendFailureCode)
    {
        if (fatal_.Raised())
            return failureCode;
        try {
            return step();
        } catch (...) {
            fatal_.Raise(std::current_exception());
            return failureCode;
        }
    }

    std::atomic<bool> running_{true};
    const InitParams params_;
    CTesk1 chart_;
    const std::vector<ChartPage> pages_;
    // Guarded by LockState().
    int pageIndex_ = 0;
    int acceptedLinesTotal_ = 0;
    int acceptedLinesOnPage_ = 0;
    bool scanComplete_ = false;
    ResultStore results_;

private:
    int RequestExit();
    void MergeTemporaryCid(std::vector<std::uint8_t>& cid) const;
    bool UsesTemporaryCid() const;
    // The chart information file's content: per page its index, line count
    // and patches per line, then each patch's colour.
    std::string ChartInformationText() const;

    // Records of a whole chart: every patch of every page.
    std::size_t PatchCount() const;

    mutable std::recursive_mutex stateMutex_;
    FatalErrorRelay fatal_;
};
