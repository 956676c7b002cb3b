/*
 * Measures a chart on the scanning table in two phases that share the taught corners and the
 * device handle. Button presses first store three corners; StartTableScan then calibrates, arms
 * the worker and lets it walk evenly spaced lines across the parallelogram. Each line is read by a
 * moving scan, with single spots as the fallback, and goes to the handler, whose answer decides
 * whether the worker goes on. Clearing armed_ asks the worker to stop, while workerRunning_ and
 * removalPending_ settle which thread closes an unplugged device. Teaching has to be complete
 * before a scan can start.
 */
#include "backends/i1io3/Bi1iO3.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "backends/i1pro3/I1Pro3Status.h"
#include "corvid/Files.h"
#include "corvid/Ini.h"
#include "corvid/Integer.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "traced/Exceptions.h"

namespace {

// The labels and line numbers under which the host's log readers have always
// found these messages.
constexpr const char* kCalibrationLogLabel =
    "CBi1iO3::Calibration::<lambda_d774e3d6fa188347f7c84914cf3318cb>::operator ()";
constexpr int kCalibrationLogLine = 144;
constexpr const char* kSingleScanLogLabel = "CBi1iO3::ScanLineByScan";
constexpr int kSingleScanLogLine = 451;

// The only connection state in which the instrument sits on the table.
constexpr int kOnTable = 15;
// Presses closer than this to the previous corner are taken for a bounce.
constexpr float kMinimumCornerDistance = 10.0f;
// Where the head waits for the operator to teach the first corner.
constexpr float kTeachingStartX = 76.2f;
constexpr float kTeachingStartY = 163.0f;

using Point = CBi1iO3::Point;

float Distance(Point a, Point b)
{
    const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
    const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// A t of 0 gives from and 1 gives to. Nothing clamps t, so callers keep it within that range.
Point Along(Point from, Point to, float t)
{
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

// Widens byte by byte without decoding, which suits plain ASCII text such as the digits of a scan
// speed.
std::wstring Widened(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

CBi1iO3::CBi1iO3(II1iO3EventHandler* handler, std::wstring settingsFolder)
    : CBi1Pro3(handler), tableHandler_(handler),
      settingsFolder_(settingsFolder.empty() ? corvid::GetModuleDirectory()
                                             : std::move(settingsFolder))
{
    I1PRO3_RegisterTableExtensions();
    // The table shows no LED verdict of its own; the status does not matter.
    I1PRO3_SetGlobalOption("OnMeasurementSuccessNoLedIndication", "0");
}

CBi1iO3::~CBi1iO3()
{
    // The hand-held part's destructor then closes the device.
    DetachEvents();
    // Has to happen here: worker_ may not be joinable when it is destroyed, and the worker uses
    // members of this class that are gone by the time the base destructor runs.
    StopWorker();
}

int CBi1iO3::CloseDevice()
{
    // The worker uses the device up to its final move home, so it has to be joined before the
    // handle is closed.
    StopWorker();
    return CBi1Pro3::CloseDevice();
}

// Stopping is cooperative. A moving scan runs to its end and a spot line stops after the current
// patch; the head then goes home before join returns. Calling it with no worker, or twice in a
// row, does nothing more than clear the flag.
void CBi1iO3::StopWorker()
{
    armed_.store(false);
    if (worker_.joinable())
        worker_.join();
}

int CBi1iO3::OnDeviceRemoved(I1Pro3DeviceHandle device)
{
    // Notices for no device, or for one that is not the open one, are answered with 0 and change
    // nothing.
    if (device == 0 || device != device_.load())
        return 0;
    armed_.store(false);
    {
        // The lock makes the choice final: either the worker is still running and will find
        // removalPending_ when it signs off, or it has signed off and the close happens here.
        // Joining instead would block the library's thread for the rest of the line.
        std::lock_guard<std::mutex> lock(runMutex_);
        if (workerRunning_) {
            removalPending_ = true; // the worker closes and answers at its end
            return 107;
        }
    }
    CloseRemovedDevice();
    return 107;
}

void CBi1iO3::CloseRemovedDevice()
{
    // The base version is named explicitly because this class's CloseDevice joins the worker, and
    // this method may be running on the worker itself.
    CBi1Pro3::CloseDevice();
    if (tableHandler_)
        tableHandler_->OnDisconnectDevice(107);
}

void CBi1iO3::SetStepRunner(StepRunner runner)
{
    std::lock_guard<std::mutex> lock(runnerMutex_);
    // RunStep copies the runner under the same lock, so a replacement takes effect with the next
    // step, not the one under way.
    runner_ = std::move(runner);
}

int CBi1iO3::CornerCount() const
{
    std::lock_guard<std::mutex> lock(cornerMutex_);
    return cornerCount_;
}

CBi1iO3::Corners CBi1iO3::TaughtCorners() const
{
    std::lock_guard<std::mutex> lock(cornerMutex_);
    return corners_;
}

// --- device check and calibration ------------------------------------------------

int CBi1iO3::CheckDevice(I1Pro3DeviceHandle device, bool& noScan, bool& singleScan)
{
    // The seat on the table is checked first; off the table, neither the hand-held check nor the
    // settings file is consulted.
    if (I1PRO3_GetConnectionStatus(device) != kOnTable)
        return 107;
    int result = CBi1Pro3::CheckDevice(device, noScan, singleScan);
    corvid::CIni settings;
    settings.Load(corvid::PathCombine(settingsFolder_, L"Debug.ini"));
    if (settings.GetInt(L"iO3", L"OnlySpotScan", 0) == 1)
        noScan = true;
    // 110 reports a device limited to spots, whether by its own check or by the setting. An error
    // from the hand-held check takes precedence over it.
    if (result == 0 && noScan)
        result = 110;
    return result;
}

int CBi1iO3::CalibrateIn(const char* mode)
{
    int status = I1PRO3_SetOption(device_.load(), "MeasurementMode", mode);
    if (status == 0)
        status = I1PRO3_Calibrate(device_.load());
    if (status == 0)
        return 0;
    // The caller sees 101 for every failure, so the library's own status survives only in this log
    // line.
    corvid::LogLine(kCalibrationLogLabel, kCalibrationLogLine,
                    corvid::FormatString("error: %d", status));
    return 101;
}

// Spot mode is calibrated even for a device that can scan, because a line whose scans fail is
// finished patch by patch. On success the device is left in spot mode, which is why the line
// methods set their mode again.
int CBi1iO3::Calibration()
{
    int result = 0;
    if (!noScan_.load())
        result = CalibrateIn("ReflectanceScan");
    if (result == 0)
        result = CalibrateIn("ReflectanceSpot");
    I1PRO3_SetOption(device_.load(), "I1PRO3T_HoldPosition", "0");
    return result;
}

// --- corner teaching ------------------------------------------------------------------

int CBi1iO3::StartMeasurePosition()
{
    const I1Pro3DeviceHandle device = device_.load();
    // Each step runs only if the one before succeeded. Visor coordinates are off for the move and
    // on while corners are taught; StartTableScan turns them off again before the worker moves the
    // head. A failure returns early and leaves earlier corners as they were.
    int code = SetDeviceOption("I1PRO3T_EnableElectrostaticFoil", "1");
    if (code == 0)
        code = SetDeviceOption("I1PRO3T_IsVisorCoordinate", "0");
    if (code == 0)
        code = TranslateI1Pro3Status(I1PRO3_SetPosition(device, kTeachingStartX, kTeachingStartY));
    if (code == 0)
        code = SetDeviceOption("I1PRO3T_HoldPosition", "0");
    if (code == 0)
        code = SetDeviceOption("I1PRO3T_IsVisorCoordinate", "1");
    if (code != 0)
        return code;
    {
        // The old corners are cleared before teaching_ is set, so the first press cannot be
        // compared with, or counted on top of, an earlier set.
        std::lock_guard<std::mutex> lock(cornerMutex_);
        corners_ = Corners{};
        cornerCount_ = 0;
    }
    teaching_.store(true);
    return 0;
}

int CBi1iO3::OnScanFinished()
{
    return 0;
}

int CBi1iO3::OnMeasureEvent(I1Pro3DeviceHandle device)
{
    // Outside teaching a press is ignored, so it cannot alter the corners while the table is
    // measuring.
    if (device == 0 || device != device_.load() || !teaching_.load())
        return 0;
    return TeachCorner();
}

int CBi1iO3::TeachCorner()
{
    Point position;
    int code = TranslateI1Pro3Status(I1PRO3_GetPosition(device_.load(), &position.x, &position.y));
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(cornerMutex_);
        if (code == 0) {
            // Only the corner stored last is compared. A press 6 to the side and 8 up from it lies
            // exactly 10 away and counts as a new corner; anything nearer is dropped without
            // telling the handler.
            if (cornerCount_ > 0 &&
                Distance(position, corners_[static_cast<std::size_t>(cornerCount_ - 1)]) <
                    kMinimumCornerDistance)
                return 0; // a bounce: the operator presses again
            // A press after the third corner meets teaching already cleared,
            // unless two presses raced here; the count never passes three.
            if (cornerCount_ >= 3)
                return 0;
            corners_[static_cast<std::size_t>(cornerCount_)] = position;
            if (++cornerCount_ == 3)
                teaching_.store(false);
        }
        count = cornerCount_;
    }
    // Called with cornerMutex_ released, so the handler may ask for the corners. After a failed
    // position read it gets the error code with the count unchanged, and teaching goes on.
    if (tableHandler_)
        tableHandler_->OnMeasurePosition(code, count);
    return code;
}

// --- the table scan -------------------------------------------------------------------

int CBi1iO3::StartTableScan(int patchesPerLine, int lineCount, const std::function<void()>& started)
{
    // Work divides by lineCount - 1, so a single line has no spacing to compute.
    if (lineCount < 2)
        throw traced::invalid_argument("Line num must greater than 1.");
    // An earlier worker that has run to its end is still joinable, and assigning a new thread to
    // worker_ in that state would terminate the program.
    StopWorker();
    if (CornerCount() != 3)
        return 6;
    int code = Calibration();
    if (code != 0)
        return code;
    code = SetDeviceOption("I1PRO3T_IsVisorCoordinate", "0");
    if (code != 0)
        return code;
    armed_.store(true);
    if (started)
        started();
    {
        // Set before the thread exists, so a removal arriving ahead of the worker's first
        // instruction already leaves the close to the worker.
        std::lock_guard<std::mutex> lock(runMutex_);
        workerRunning_ = true;
    }
    worker_ = std::thread([this, patchesPerLine, lineCount] { Work(patchesPerLine, lineCount); });
    return 0;
}

void CBi1iO3::Work(int patchesPerLine, int lineCount)
{
    // P1 to P2 is the first line and P2 to P3 runs across the lines. With corners (0,0), (100,0)
    // and (110,200) the fourth is (10,200); the middle one of five lines has t = 0.5 and goes from
    // (5,100) to (105,100).
    const Corners p = TaughtCorners();
    // The fourth corner of the parallelogram, across from P1.
    const Point p3 = {p[0].x - p[1].x + p[2].x, p[0].y - p[1].y + p[2].y};
    for (int i = 0; i < lineCount; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(lineCount - 1);
        const Point start = Along(p[0], p3, t);
        const Point end = Along(p[1], p[2], t);
        const int verdict = RunStep([&] { return MeasureLine(start, end, patchesPerLine); });
        // Tested after the step, so a line under way when the stop comes is still handed over.
        if (!armed_.load() || verdict != 0)
            break;
    }
    // Reached on every way out of the loop, a removed table included, so the results of both calls
    // are ignored.
    I1PRO3_MoveToHomePosition(device_.load());
    I1PRO3_SetOption(device_.load(), "I1PRO3T_HoldPosition", "0");
    armed_.store(false);
    bool removed = false;
    {
        // Signing off and taking the pending removal form one step under the lock. Split apart, a
        // removal arriving in between would be left to a worker that no longer looks.
        std::lock_guard<std::mutex> lock(runMutex_);
        workerRunning_ = false;
        removed = std::exchange(removalPending_, false);
    }
    if (removed)
        RunStep([this] {
            CloseRemovedDevice();
            return 0;
        });
}

int CBi1iO3::MeasureLine(Point start, Point end, int patchesPerLine)
{
    SpectrumList spectra;
    const int code = noScan_.load() ? ScanLineBySpot(start, end, patchesPerLine, spectra)
                                    : ScanLineWithFallback(start, end, patchesPerLine, spectra);
    // A failed line is delivered too, with its code, and the handler's answer replaces that code
    // as the verdict: answering 0 continues with the next line.
    return tableHandler_ ? tableHandler_->OnScanLine(code, 1, 1, spectra) : code;
}

int CBi1iO3::RunStep(const std::function<int()>& step)
{
    StepRunner runner;
    {
        // Only the copy is made under the lock; a step can take seconds and would otherwise hold
        // up SetStepRunner.
        std::lock_guard<std::mutex> lock(runnerMutex_);
        runner = runner_;
    }
    if (runner)
        return runner(step);
    // Nothing may unwind out of the worker.
    try {
        return step();
    } catch (const std::exception& e) {
        CORVID_LOG("CBi1iO3::Work", corvid::FormatString("line failed: %s", e.what()));
    } catch (...) {
        CORVID_LOG("CBi1iO3::Work", "line failed");
    }
    // Any non-zero value ends the loop in Work.
    return 99;
}

int CBi1iO3::ScanLineWithFallback(Point start, Point end, int patchesPerLine, SpectrumList& spectra)
{
    // A table unplugged since the last line fails here first: its status is
    // the line's answer, and the worker stops on it.
    std::string initial;
    const int read = ReadOptionText(device_.load(), "I1PRO3T_ScanSpeed", initial);
    if (read != 0)
        return read;
    const int s0 = corvid::ToInt(Widened(initial));
    // The first scan runs at the speed the device already has; this value is only the base for the
    // retries. From "100" it becomes 80, so the second scan runs at 40, and if that fails too the
    // line is read by spots. A speed that cannot be set leads to spots at once.
    int speed = static_cast<int>(static_cast<double>(s0) * 0.8);
    int retries = 0;
    int result = 0;
    for (;;) {
        result = ScanLineByScan(start, end, patchesPerLine, spectra);
        if (result == 0)
            break;
        speed = static_cast<int>(static_cast<double>(speed) * 0.5);
        if (SetDeviceOption("I1PRO3T_ScanSpeed", std::to_string(speed).c_str()) != 0 ||
            ++retries >= 2) {
            result = ScanLineBySpot(start, end, patchesPerLine, spectra);
            break;
        }
    }
    // Restores the original text whichever way the line ended, so one slow line does not slow the
    // next.
    I1PRO3_SetOption(device_.load(), "I1PRO3T_ScanSpeed", initial.c_str());
    return result;
}

int CBi1iO3::ScanLineByScan(Point start, Point end, int patchesPerLine, SpectrumList& spectra)
{
    if (patchesPerLine < 2)
        throw traced::invalid_argument("in_nPatchperLine must greater than 1");
    // A retry passes the same list in, so samples of the failed attempt must not remain in front
    // of the new ones.
    spectra.clear();
    int code = SetDeviceOption("MeasurementMode", "ReflectanceScan");
    if (code != 0)
        return code;
    if (singleScan_.load()) {
        corvid::LogLine(kSingleScanLogLabel, kSingleScanLogLine,
                        "i1iO3 : This should not happen. Single Scan device.");
    } else {
        code = SetDeviceOption("RecognitionKey", "RecognitionPositionDark");
        if (code == 0)
            code = SetDeviceOption("PatchesPerLine", std::to_string(patchesPerLine).c_str());
        if (code == 0)
            code = ScanFromNearerEnd(start, end);
        if (code != 0)
            return code;
    }
    code = ReadSamples(static_cast<unsigned int>(patchesPerLine), spectra);
    if (code != 0)
        return code;
    // The table reads a scan out from its end with the greater x.
    if (end.x - start.x > 0)
        std::reverse(spectra.begin(), spectra.end());
    return 0;
}

int CBi1iO3::ScanFromNearerEnd(Point start, Point end)
{
    const I1Pro3DeviceHandle device = device_.load();
    Point head;
    const int code = TranslateI1Pro3Status(I1PRO3_GetPosition(device, &head.x, &head.y));
    if (code != 0)
        return code;
    // On a tie the scan begins at start. Swapping the ends only saves an empty run of the head;
    // the caller orders the samples by the line's own ends.
    const bool fromEnd = Distance(start, head) > Distance(end, head);
    const Point from = fromEnd ? end : start;
    const Point to = fromEnd ? start : end;
    return TranslateI1Pro3Status(I1PRO3_Scan(device, from.x, from.y, to.x, to.y));
}

int CBi1iO3::ScanLineBySpot(Point start, Point end, int patchesPerLine, SpectrumList& spectra)
{
    if (patchesPerLine < 2)
        throw traced::invalid_argument("Patches per line must greater than 1");
    const I1Pro3DeviceHandle device = device_.load();
    spectra.clear();
    int code = SetDeviceOption("ResultIndexKey", "M2");
    if (code == 0)
        code = SetDeviceOption("MeasurementMode", "ReflectanceSpot");
    if (code != 0)
        return code;
    for (int i = 0; i < patchesPerLine; ++i) {
        // The first and last patches are measured exactly on start and end, so these must lie on
        // the outer patches themselves. Five patches give t = 0, 0.25, 0.5, 0.75 and 1; a single
        // patch would divide by zero.
        const float t = static_cast<float>(i) / static_cast<float>(patchesPerLine - 1);
        const Point at = Along(start, end, t);
        code = TranslateI1Pro3Status(I1PRO3_SetPosition(device, at.x, at.y));
        if (code == 0)
            code = TranslateI1Pro3Status(I1PRO3_TriggerMeasurement(device));
        if (code != 0)
            return code;
        // Each trigger must yield exactly one sample, or the spectra would no longer match the
        // patches by index.
        if (I1PRO3_GetNumberOfAvailableSamples(device) != 1)
            return 105;
        Spectrum spectrum{};
        code = TranslateI1Pro3Status(I1PRO3_GetSpectrum(device, spectrum.data(), 0));
        if (code != 0)
            return code;
        spectra.push_back(spectrum);
        // A stop ends the line with code 0 and the spectra so far, so the handler can receive
        // fewer than patchesPerLine.
        if (!armed_.load())
            return 0;
    }
    return 0;
}
