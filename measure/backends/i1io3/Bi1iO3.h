// Back-end of the i1Pro3 carried by the i1iO3 scanning table: the hand-held
// back-end's device handling, plus the table. The operator teaches three
// corners of the patch field with the table's button; a worker thread then
// measures every line of the parallelogram they span by moving scans,
// slower scans, and at last patch by patch.
//
// Threads. Requests call in on the request thread; corner presses and
// removal arrive on the library's event thread; the worker measures on its
// own thread and hands each line to the controller. The armed and teaching
// flags are atomic; the corners are guarded by cornerMutex_. The worker is
// started and joined under workerMutex_, which the worker itself never takes,
// so a request and a removal may both stop it.
//
// Errors the worker raises (patch counts, the scan speed's text) go through
// the step runner the controller installs, which hands them to the request
// thread; without one they are logged and end the worker.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "backends/i1pro3/Bi1Pro3.h"
#include "base/InstrumentEventHandlers.h"

class CBi1iO3 : public CBi1Pro3 {
public:
    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    using Corners = std::array<Point, 3>;
    // Runs one step of the worker and answers its code; a step that failed
    // for good answers non-zero, which ends the worker.
    using StepRunner = std::function<int(const std::function<int()>& step)>;

    // Registers the table extensions after the hand-held part is built.
    // settingsFolder holds "Debug.ini" (the program's folder by default).
    explicit CBi1iO3(II1iO3EventHandler* handler, std::wstring settingsFolder = std::wstring());
    ~CBi1iO3() override;

    int CloseDevice() override;
    int Calibration() override;
    int CheckDevice(I1Pro3DeviceHandle device, bool& noScan, bool& singleScan) override;
    int OnScanFinished() override;
    int OnMeasureEvent(I1Pro3DeviceHandle device) override;

    virtual int StartTableScan(int patchesPerLine, int lineCount);
    virtual int StartMeasurePosition();

    // Clears armed and waits for a running worker. Never call it from the
    // worker, nor holding a lock the worker's steps take.
    void StopWorker();
    void SetStepRunner(StepRunner runner);

    bool IsTeaching() const { return teaching_.load(); }
    int CornerCount() const;
    Corners TaughtCorners() const;

protected:
    int ScanLineByScan(Point start, Point end, int patchesPerLine, SpectrumList& spectra);
    int ScanLineBySpot(Point start, Point end, int patchesPerLine, SpectrumList& spectra);
    int ScanLineWithFallback(Point start, Point end, int patchesPerLine, SpectrumList& spectra);

private:
    int CalibrateIn(const char* mode);
    // One scan of the line, from whichever end lies nearer to the head.
    int ScanFromNearerEnd(Point start, Point end);
    void Work(int patchesPerLine, int lineCount);
    int MeasureLine(Point start, Point end, int patchesPerLine);
    int RunStep(const std::function<int()>& step);
    int TeachCorner();

    std::thread worker_;
    std::atomic<bool> teaching_{false};
    Corners corners_{};
    int cornerCount_ = 0;

    II1iO3EventHandler* const tableHandler_;
    const std::wstring settingsFolder_;
    mutable std::mutex cornerMutex_;
    std::mutex workerMutex_;
    std::mutex runnerMutex_;
    StepRunner runner_;
};
