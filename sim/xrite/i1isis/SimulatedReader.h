// The simulated i1iSis chart reader behind the exports of "EyeOne_iSis.dll":
// its options, the sheet a simulated operator feeds some time after the
// program starts waiting for one, the pre-scan, the transport that measures
// two rows per trigger, and the connection, which a scenario can take away.
//
// The reader has no thread of its own: the program polls it, and the
// operator's feed is due at a time that each poll compares with the clock.
// One mutex guards all state, for the program's worker and the test
// controls.
//
// The printed sheet: the operator feeds page 1 of a chart of the chart
// library stand-in, printed with the chart's lines as the reader's columns
// and its patch positions as the reader's rows, patches kPatchSizeX by
// kPatchSizeY mm, the first at kFirstFieldX, kFirstLineY from the sheet's
// corner. The reader measures a patch at the centre of the field that the
// program's layout describes, so a layout that does not fit the sheet reads
// other patches, or bare paper.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "CallLatch.h"
#include "CallTrace.h"
#include "Noise.h"
#include "ReaderScenario.h"
#include "Sheet.h"

namespace xritesim {

class SimulatedReader {
public:
    static constexpr double kPatchSizeX = 12.5;
    static constexpr double kPatchSizeY = 8.0;
    static constexpr double kFirstFieldX = 20.0;
    static constexpr double kFirstLineY = 30.0;

    static SimulatedReader& Instance();

    SimulatedReader();

    int IsConnected();
    int IsChartInserted();
    int TriggerPreScan();
    int SetOption(const char* key, const char* value);
    int TriggerMeasurement(int reserved);
    int GetSpectrum(float* spectrum, int row, int column);
    int MoveHome();

    int Load(const std::string& scenarioText);
    int GetState(const std::string& key, char* buffer, unsigned int size);
    void HoldCall(const std::string& call, const std::string& key, unsigned int nth);
    int WaitHeld(unsigned int timeoutMs);
    void Release();
    void Disconnect();

private:
    using Clock = std::chrono::steady_clock;
    using Lock = std::lock_guard<std::mutex>;

    void Reset(const ReaderScenario& scenario, const std::string& fault);
    // The latch of HoldCall: the call waits here, before it takes the
    // reader's lock, until the test releases it.
    void HoldHere(const char* call, const std::string& key = std::string());
    // The common start of every call: counts it, applies a scenario's loss
    // of the reader and injected failures. True when the call goes on;
    // otherwise status is what it answers.
    bool Enter(const char* call, int& status, const std::string& key = std::string());
    int Leave(const std::string& call, int status);
    void OperatorFeeds();
    bool SheetLoaded();
    int OptionCount(const char* key) const;
    double OptionSize(const char* key) const;
    Spectrum PatchAt(int row, int column);

    std::mutex mutex_;
    ReaderScenario scenario_;
    std::string fault_;
    bool connected_ = true;
    std::map<std::string, std::string> options_;
    std::map<std::string, int> calls_;
    CallTrace trace_;
    Noise noise_;
    Sheet sheet_;
    bool sheetRead_ = false; // the chart's sheet was looked for
    int feedsLeft_ = -1;
    std::optional<Clock::time_point> feedDue_;
    bool sheetIn_ = false;
    bool preScanned_ = false;
    int nextRow_ = 0;       // of the sheet, for the next trigger
    int measuredFirst_ = 0; // rows of the last trigger
    int measuredCount_ = 0;
    int homes_ = 0;
    int sheetsRead_ = 0; // triggers that reached the sheet's last row

    // Apart from the reader's state, so that a held call keeps no lock.
    std::mutex latchMutex_;
    std::condition_variable latchChanged_;
    xritesim::CallLatch latch_;
};

} // namespace xritesim
