// What the i1Pro3 stand-in simulates: the devices on the bus, the sheet the
// operator holds, the operator's plan and the faults to inject. Read from a
// scenario text (see sim/README.md for every statement).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Sheet.h"
#include "TableWorld.h"
#include <contracts/XriteSdk.h>

namespace xritesim {

struct ModeConfig {
    std::string name;
    std::vector<std::string> resultIndexes;
};

// A mode whose measurements are passes over a line ("ReflectanceScan").
inline bool IsScanMode(const std::string& mode)
{
    return mode.size() >= 4 && mode.compare(mode.size() - 4, 4, "Scan") == 0;
}

struct DeviceConfig {
    I1Pro3DeviceHandle handle = 0;
    std::string type = "i1Pro3(SA)";
    std::string revision = "D01";
    std::string serial;
    std::vector<ModeConfig> modes;
    int openStatus = 0;  // status of I1PRO3_OpenDevice; 0: it opens
    int connection = 15; // answer of I1PRO3_GetConnectionStatus
};

// A call made to fail: call is the function name without its prefix, key an
// option key (empty: any), times how often (negative: always).
struct Failure {
    std::string call;
    std::string key;
    int status = 1;
    int times = -1;
};

enum class StepKind {
    All,
    Pass,
    Wrong,
    Short,
    Extra,
    Pause,
    Unplug,
    Event,
    Stop,
    Corner, // the table's button pressed with the visor over a corner
    Near,   // pressed close to the previous press
    Press,  // pressed at a point
};

struct Step {
    StepKind kind = StepKind::All;
    int value = 0; // Pause: ms; Short: missing patches; Wrong: line (-1: next); Event: number
    I1Pro3DeviceHandle device = 0; // Event: 0 means the operator's device
    TablePoint point;              // Press: where
};

struct Scenario {
    std::vector<DeviceConfig> devices;
    Sheet sheet;
    bool sheetPending = false; // the default chart, not read yet
    std::string chart;         // name of the chart the sheet comes from, when one was named
    double noise = 0.2;        // percent reflectance
    std::uint64_t seed = 1;
    int paceMs = 0;   // between two passes
    int reactMs = 50; // from the program's arming cue to the first pass
    int attempts = 3; // passes over one line before "all" gives up
    std::vector<Failure> failures;
    std::string tracePath;
    std::string threadsPath; // the calling thread of every call
    bool mark = false;
    std::vector<Step> plan;
    TableConfig table; // the i1iO3 table and the chart lying on it
};

std::vector<ModeConfig> DefaultModes();

// Reads the default chart's sheet if it is still pending.
void ResolveSheet(Scenario& scenario);

// Fills scenario from the text; false with error naming the faulty statement.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);

} // namespace xritesim
