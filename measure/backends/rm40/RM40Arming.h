// Whether a trigger of the RM-40 may start a line. A scan is armed from its
// start to its end; the instrument is ready for a trigger once the next
// line's mode is set. While that mode is being set the instrument is armed
// already, so a trigger that comes then is kept, and its line is measured as
// soon as the mode is set. A trigger at any other time (no scan, a line
// being measured) is ignored.
//
// Threads: triggers come on the SDK's threads, the other transitions on the
// request thread and the worker. Each transition holds the one mutex for a
// moment and calls out to nothing, so any thread may call it holding any
// lock.
#pragma once

#include <mutex>

class RM40Arming {
public:
    enum class Trigger {
        Ignored,   // not armed, or a line is being measured
        StartLine, // ready: this trigger's line is to be measured now
        Kept,      // the next line's mode is being set: see FinishLine
    };

    // A scan begins: armed, ready only once its first line's mode is set.
    void Arm();
    // The scan ends: neither armed nor ready; a mode being set makes it
    // ready no more.
    void Disarm();
    // The next line's mode is being set: not ready, no trigger kept.
    void BeginLine();
    // The mode was set (modeSet) or not. True when a trigger was kept
    // meanwhile and the scan is still armed: that trigger's line is taken,
    // ready stays false. Otherwise ready when the mode was set and the scan
    // is armed.
    bool FinishLine(bool modeSet);
    // A trigger came; a second trigger of a started line is not ready.
    Trigger OnTrigger();
    // A line is being measured, or the instrument lost the line's mode.
    void Unready();

    bool Armed() const;
    bool Ready() const;

private:
    mutable std::mutex mutex_;
    bool armed_ = false;
    bool ready_ = false;
    bool settingMode_ = false;
    bool triggerKept_ = false;
};
