// Back-end of the i1Pro3 carried by the i1iO3 scanning table: the hand-held
// back-end's device handling, plus the table. The operator teaches three
// corners of the patch field with the table's button; a worker thread then
// measures every line of the parallelogram they span by moving scans,
// slower scans, and at last patch by patch.
//
// Threads. Requests call in on the request thread; corner presses and
// removal arrive on the library's event thread; the worker measures on its
// own thread and hands each line to the controller. The armed and teaching
// flags are atomic; the corners are guarded by cornerMutex_.
//
// Joins and waits, by construction: only the request thread starts and
// joins the worker (StartTableScan, CloseDevice, destruction), and it must
// hold no lock the worker's steps take while it does (the controller's state
// lock among them). The worker takes runMutex_ only for a moment and waits
// for nobody. The library's event thread never waits for the worker: a
// removal while a worker runs only stops it, and the worker itself closes
// the device and answers the removal once its line is booked and the head is
// home, as it does for a removal in the middle of a line.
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

    int OnDeviceRemoved(I1Pro3DeviceHandle device) override;

    // started runs on the request thread just before the worker starts (the
    // controller answers there), so nothing of the worker comes before it.
    virtual int StartTableScan(int patchesPerLine, int lineCount,
                               const std::function<void()>& started = nullptr);
    virtual int StartMeasurePosition();

    // Clears armed and waits for a running worker. Request thread only,
    // holding no lock the worker's steps take.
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
    // The close and answer of a removal, on whichever thread handles it.
    void CloseRemovedDevice();

    std::thread worker_;
    std::atomic<bool> teaching_{false};
    Corners corners_{};
    int cornerCount_ = 0;

    II1iO3EventHandler* const tableHandler_;
    const std::wstring settingsFolder_;
    mutable std::mutex cornerMutex_;
    // Guards workerRunning_ and removalPending_.
    std::mutex runMutex_;
    bool workerRunning_ = false;
    bool removalPending_ = false;
    std::mutex runnerMutex_;
    StepRunner runner_;
};
