#include "SimulatedReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ChartSheetSource.h"
#include "ReaderStatuses.h"
#include "ScenarioText.h"

namespace xritesim {

namespace {

constexpr const char* kScenarioVariable = "ISISSIM_SCENARIO";
constexpr const char* kScenarioFileVariable = "ISISSIM_SCENARIO_FILE";
constexpr int kRowsPerTrigger = 2;
// Bare paper between and beside the patches.
constexpr float kPaperReflectance = 91.0f;
// Counts the reader takes; a longer layout is refused.
constexpr long long kMostRows = 1000;
// ValidValue checks column counts against kMostRows, and OptionCount reads row counts against this
// limit, so the two must stay equal. Otherwise an accepted count could later read as 0.
constexpr long long kMostColumns = 1000;

// Decides how the text of an option is checked: Mode is a whole number from 0 to 9, Count one up
// to the row limit, Size a number from 0 to below 10000.
enum class OptionKind { Count, Size, Mode };

struct OptionRule {
    const char* key;
    OptionKind kind;
};

constexpr OptionRule kOptions[] = {
    {"MeasurementFlow", OptionKind::Mode},  {"ChartType", OptionKind::Mode},
    {"IlluminationMode", OptionKind::Mode}, {"NumberOfRows", OptionKind::Count},
    {"NumberOfColumns", OptionKind::Count}, {"ChartSizeX", OptionKind::Size},
    {"PatchSizeX", OptionKind::Size},       {"PatchSizeY", OptionKind::Size},
    {"LargeBarSizeX", OptionKind::Size},    {"LargeBarSizeY", OptionKind::Size},
    {"DistToLargeBar", OptionKind::Size},   {"DistToFirstLineY", OptionKind::Size},
    {"MarkerDistance", OptionKind::Size},   {"DistToFirstField", OptionKind::Size},
};

// The match is exact, including upper and lower case; null means the reader does not know the key.
const OptionRule* FindOption(const std::string& key)
{
    for (const OptionRule& rule : kOptions)
        if (key == rule.key)
            return &rule;
    return nullptr;
}

// A count of 0 passes here and is refused only by the pre-scan, as a missing layout.
bool ValidValue(OptionKind kind, const std::string& value)
{
    long long count = 0;
    double size = 0;
    switch (kind) {
    case OptionKind::Mode:
        return ParseInt(value, 0, 9, count);
    case OptionKind::Count:
        return ParseInt(value, 0, kMostRows, count);
    case OptionKind::Size:
        return ParseFloat(value, size) && std::isfinite(size) && size >= 0 && size < 10000;
    }
    return false;
}

} // namespace

// Created at the first call, and the environment is read then. Variables set later have no effect;
// Load is the way to change the scenario afterwards.
SimulatedReader& SimulatedReader::Instance()
{
    static SimulatedReader instance;
    return instance;
}

SimulatedReader::SimulatedReader()
{
    std::string fault;
    ReaderScenario scenario;
    auto text = ScenarioFromEnvironment(kScenarioVariable, kScenarioFileVariable, fault);
    // Parsing is skipped when fetching failed, which keeps that first fault. If neither variable
    // is set, the empty text gives the defaults. A failed parse can leave a half-filled scenario,
    // so it is replaced.
    if (fault.empty() && !ParseReaderScenario(text.value_or(""), scenario, fault))
        scenario = ReaderScenario();
    Lock lock(mutex_);
    Reset(scenario, fault);
}

int SimulatedReader::Load(const std::string& scenarioText)
{
    std::string fault;
    ReaderScenario scenario;
    const bool parsed = ParseReaderScenario(scenarioText, scenario, fault);
    Release(); // a held call goes on
    Lock lock(mutex_);
    Reset(parsed ? scenario : ReaderScenario(), fault);
    return parsed ? 0 : 1;
}

// The caller holds the lock. A fault makes the reader disconnected whatever the scenario says, so
// a test with a mistyped scenario fails visibly instead of running on defaults.
void SimulatedReader::Reset(const ReaderScenario& scenario, const std::string& fault)
{
    scenario_ = scenario;
    fault_ = fault;
    connected_ = scenario_.connected;
    if (!fault_.empty()) {
        std::fprintf(stderr, "i1iSis stand-in: %s\n", fault_.c_str());
        std::fflush(stderr);
        connected_ = false;
    }
    options_.clear();
    calls_.clear();
    trace_.Open(scenario_.tracePath);
    noise_.Reseed(scenario_.seed);
    // Only emptied here; the chart file is read at the first pre-scan that gets that far.
    sheet_ = Sheet();
    sheetRead_ = false;
    feedsLeft_ = scenario_.feeds;
    feedDue_.reset();
    sheetIn_ = false;
    preScanned_ = false;
    nextRow_ = measuredFirst_ = measuredCount_ = 0;
    homes_ = 0;
    sheetsRead_ = 0;
}

void SimulatedReader::HoldHere(const char* call, const std::string& key)
{
    std::unique_lock<std::mutex> lock(latchMutex_);
    latch_.HoldHere(lock, latchChanged_, call, key);
}

void SimulatedReader::HoldCall(const std::string& call, const std::string& key, unsigned int nth)
{
    std::lock_guard<std::mutex> lock(latchMutex_);
    latch_.Arm(call, key, nth, latchChanged_);
}

int SimulatedReader::WaitHeld(unsigned int timeoutMs)
{
    std::unique_lock<std::mutex> lock(latchMutex_);
    return latch_.WaitHeld(lock, latchChanged_, timeoutMs) ? kOk : 1;
}

void SimulatedReader::Release()
{
    std::lock_guard<std::mutex> lock(latchMutex_);
    latch_.Release(latchChanged_);
}

void SimulatedReader::Disconnect()
{
    Lock lock(mutex_);
    connected_ = false;
}

// Counts the call, then decides whether it may go on. False means the caller must skip its work
// and answer status. Callers have to go by the result and not by status, because a scenario may
// inject the status 0.
bool SimulatedReader::Enter(const char* call, int& status, const std::string& key)
{
    const int count = ++calls_[call];
    // With "lose SetOption 3" the third SetOption call cuts the connection, and that same call
    // already meets it. Nothing but a reset restores it.
    if (connected_ && scenario_.loseCall == call && count == scenario_.loseAt)
        connected_ = false;
    // Injected failures come before the connection check, so they also answer when the reader is
    // gone. The first match wins. A failure with times 2 counts down to 0 and is then passed over,
    // while a negative one is never reduced.
    for (ReaderFailure& failure : scenario_.failures) {
        if (failure.call != call || failure.times == 0)
            continue;
        if (!failure.key.empty() && failure.key != key)
            continue;
        if (failure.times > 0)
            --failure.times;
        status = failure.status;
        return false;
    }
    status = connected_ ? kOk : kNotConnected;
    return connected_;
}

int SimulatedReader::Leave(const std::string& call, int status)
{
    // Callers still hold the lock, so the trace keeps the order in which calls ran. An event that
    // a call causes, such as the feeding of a sheet, stands before the call's own line.
    trace_.Line("ISIS_" + call + " -> " + std::to_string(status));
    return status;
}

// The operator feeds a sheet some time after the program first asks for one.
void SimulatedReader::OperatorFeeds()
{
    // Runs only from IsChartInserted, so a program that never polls never gets a sheet. A negative
    // feedsLeft_ does not run out.
    if (sheetIn_ || feedsLeft_ == 0)
        return;
    const Clock::time_point now = Clock::now();
    // The first poll starts the wait. With feedMs 1000, polls in the next second find no sheet;
    // with 0 this same poll finds it.
    if (!feedDue_) {
        feedDue_ = now + std::chrono::milliseconds(scenario_.feedMs);
    }
    if (now < *feedDue_)
        return;
    // Cleared so that the sheet after the next MoveHome gets its own wait.
    feedDue_.reset();
    sheetIn_ = true;
    if (feedsLeft_ > 0)
        --feedsLeft_;
    trace_.Line("operator feeds the sheet");
}

bool SimulatedReader::SheetLoaded()
{
    if (!sheetRead_) {
        sheetRead_ = true;
        std::string error;
        if (!LoadScenarioSheet(scenario_.chart, scenario_.printed, sheet_, error)) {
            std::fprintf(stderr, "i1iSis stand-in: %s\n", error.c_str());
            std::fflush(stderr);
            sheet_ = Sheet();
        }
    }
    return !sheet_.empty();
}

int SimulatedReader::IsConnected()
{
    HoldHere("IsConnected");
    Lock lock(mutex_);
    int status = kOk;
    Enter("IsConnected", status);
    return Leave("IsConnected", status);
}

int SimulatedReader::IsChartInserted()
{
    HoldHere("IsChartInserted");
    Lock lock(mutex_);
    int status = kOk;
    if (Enter("IsChartInserted", status)) {
        OperatorFeeds();
        status = sheetIn_ ? kOk : kNoChart;
    }
    return Leave("IsChartInserted", status);
}

int SimulatedReader::TriggerPreScan()
{
    HoldHere("TriggerPreScan");
    Lock lock(mutex_);
    int status = kOk;
    if (Enter("TriggerPreScan", status)) {
        if (!sheetIn_)
            status = kNoChart;
        else if (OptionCount("NumberOfRows") <= 0 || OptionCount("NumberOfColumns") <= 0)
            status = kNoLayout;
        else if (!SheetLoaded())
            status = kSheetNotRecognised;
        else {
            preScanned_ = true;
            nextRow_ = measuredFirst_ = measuredCount_ = 0;
        }
    }
    return Leave("TriggerPreScan", status);
}

int SimulatedReader::SetOption(const char* key, const char* value)
{
    HoldHere("SetOption", key ? key : "");
    Lock lock(mutex_);
    const std::string name = key ? key : "";
    const std::string text = value ? value : "";
    int status = kOk;
    if (Enter("SetOption", status, name)) {
        const OptionRule* rule = FindOption(name);
        if (!rule)
            status = kUnknownKey;
        else if (!ValidValue(rule->kind, text))
            status = kBadValue;
        else
            options_[name] = text;
    }
    return Leave("SetOption " + name + "=" + text, status);
}

int SimulatedReader::TriggerMeasurement(int reserved)
{
    HoldHere("TriggerMeasurement");
    Lock lock(mutex_);
    int status = kOk;
    const int rows = OptionCount("NumberOfRows");
    if (!Enter("TriggerMeasurement", status)) {
    } else if (reserved != 0)
        status = kBadValue;
    else if (!sheetIn_)
        status = kNoChart;
    else if (!preScanned_ || nextRow_ >= rows)
        status = kNotPreScanned;
    else {
        measuredFirst_ = nextRow_;
        measuredCount_ = std::min(kRowsPerTrigger, rows - nextRow_);
        nextRow_ += measuredCount_;
        if (nextRow_ >= rows)
            ++sheetsRead_;
    }
    if (status != kOk)
        measuredCount_ = 0;
    return Leave("TriggerMeasurement " + std::to_string(reserved), status);
}

int SimulatedReader::GetSpectrum(float* spectrum, int row, int column)
{
    HoldHere("GetSpectrum");
    Lock lock(mutex_);
    int status = kOk;
    if (!Enter("GetSpectrum", status)) {
    } else if (!spectrum)
        status = kBadValue;
    else if (row < measuredFirst_ || row >= measuredFirst_ + measuredCount_ || column < 0 ||
             column >= OptionCount("NumberOfColumns"))
        status = kOutOfRange;
    else {
        const Spectrum values = PatchAt(row, column);
        std::memcpy(spectrum, values.data(), sizeof values);
    }
    return Leave("GetSpectrum " + std::to_string(row) + " " + std::to_string(column), status);
}

int SimulatedReader::MoveHome()
{
    HoldHere("MoveHome");
    Lock lock(mutex_);
    // Counted even when the reader is gone, so tests see that it was asked.
    int status = kOk;
    const bool goesOn = Enter("MoveHome", status);
    ++homes_;
    if (goesOn) {
        sheetIn_ = false; // the sheet comes out
        preScanned_ = false;
        nextRow_ = measuredFirst_ = measuredCount_ = 0;
    }
    return Leave("MoveHome", status);
}

// A missing option reads as 0, which the pre-scan takes as no layout and GetSpectrum as no valid
// column.
int SimulatedReader::OptionCount(const char* key) const
{
    auto it = options_.find(key);
    long long value = 0;
    if (it == options_.end() || !ParseInt(it->second, 0, kMostColumns, value))
        return 0;
    return static_cast<int>(value);
}

double SimulatedReader::OptionSize(const char* key) const
{
    auto it = options_.find(key);
    double value = 0;
    if (it == options_.end() || !ParseFloat(it->second, value))
        return 0;
    return value;
}

// Where the program's layout puts the field, and what is printed there.
Spectrum SimulatedReader::PatchAt(int row, int column)
{
    // Takes the centre of the field in the program's layout: a first field at 10 and a patch size
    // of 8 put column 2 at 10 + 2.5 * 8 = 30. The printed grid is then searched at that point, so
    // a layout that differs from the print yields neighbouring patches or paper.
    const double x = OptionSize("DistToFirstField") + (column + 0.5) * OptionSize("PatchSizeX");
    const double y = OptionSize("DistToFirstLineY") + (row + 0.5) * OptionSize("PatchSizeY");
    const double printedColumn = std::floor((x - kFirstFieldX) / kPatchSizeX);
    const double printedRow = std::floor((y - kFirstLineY) / kPatchSizeY);
    Spectrum values;
    // Stays in place when the point lies outside the printed patches.
    values.fill(kPaperReflectance);
    const SheetPage& page = sheet_.pages.front();
    // The axes swap here: a column across the reader is a line of the page, and a row is a patch
    // within that line. Only the first page is used.
    if (printedColumn >= 0 && printedColumn < page.lineCount && printedRow >= 0 &&
        printedRow < page.patchesPerLine)
        values = page.lines[static_cast<std::size_t>(printedColumn)]
                           [static_cast<std::size_t>(printedRow)];
    // Each value draws its own noise, so reading a patch twice differs, while the same calls after
    // a reset with the same seed repeat exactly.
    for (float& value : values)
        value += noise_.Next(static_cast<float>(scenario_.noise));
    return values;
}

int SimulatedReader::GetState(const std::string& key, char* buffer, unsigned int size)
{
    // The answer is built under the lock and copied out after it. An option that was never set
    // gives an empty text, and a call that was never made gives 0; neither is an error.
    std::string text;
    {
        Lock lock(mutex_);
        if (key.rfind("option:", 0) == 0) {
            auto it = options_.find(key.substr(7));
            text = it == options_.end() ? "" : it->second;
        } else if (key.rfind("calls:", 0) == 0) {
            auto it = calls_.find(key.substr(6));
            text = std::to_string(it == calls_.end() ? 0 : it->second);
        } else if (key == "homes")
            text = std::to_string(homes_);
        else if (key == "sheet")
            text = sheetIn_ ? "in" : feedDue_ ? "coming" : "out";
        else if (key == "sheets")
            text = std::to_string(sheetsRead_);
        else if (key == "connected")
            text = connected_ ? "1" : "0";
        else
            return kUnknownKey;
    }
    // The terminating null needs room as well: "out" takes a size of at least 4. Nothing is
    // written when the text does not fit.
    if (!buffer || text.size() + 1 > size)
        return kBufferTooSmall;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return kOk;
}

} // namespace xritesim
