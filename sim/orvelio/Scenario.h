// What the stand-in simulates: its instruments, their timing, the faults to
// inject and the operator's plan, read from scenario text.
#pragma once

#include "Sheet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orveliosim {

using Bytes = std::vector<std::uint8_t>;

struct DeviceSpec {
    std::uint32_t id = 1;
    std::string name = "RM-40";
    Bytes identifier{'R', 'M', '4', '0', '-', '0', '0', '0', '1'};
    std::int32_t connectionType = 0;
};

// Something that happens the next `times` occasions (-1: always).
struct Countdown {
    int times = 0;
    bool Take()
    {
        if (times == 0)
            return false;
        if (times > 0)
            --times;
        return true;
    }
};

struct CallFault {
    std::string call; // an export's name
    std::uint16_t status = 0;
    Countdown count;
};

struct WordOverride {
    std::string request; // connect, disconnect, calibrate, measure, notify, mode
    std::string word;
    Countdown count;
};

struct EventFault {
    std::uint8_t event = 0;
    Countdown count;
};

struct Step {
    enum Kind { All, Trigger, Unplug, Pause, Event } kind = All;
    int value = 0;
};

struct Scenario {
    std::vector<DeviceSpec> devices{DeviceSpec{}};
    xritesim::Sheet sheet;
    float noise = 0.2f;
    std::uint64_t seed = 1;
    int reactMs = 50;
    int measureMs = 30;
    int calibrateMs = 20;
    int replyMs = 2;
    int discoverMs = 10;
    std::uint64_t flagsAfterCalibration = 0;
    int attempts = 3;
    std::vector<CallFault> faults;
    std::vector<WordOverride> words;
    std::vector<EventFault> missingEvents;
    int shortBytes = 0;
    Countdown shortReplies;
    Countdown silentReplies;
    Countdown emptyRecords;
    std::vector<Step> plan;
    std::string tracePath;     // every request frame and event byte, one line each
    bool markTriggers = false; // a line on standard error before each trigger event
};

// False with a message naming the statement when the text has a fault.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error);

} // namespace orveliosim
