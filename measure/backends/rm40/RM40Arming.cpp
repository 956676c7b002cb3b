/*
 * Four flags change together under one mutex, so a trigger racing with the setting of a mode or
 * the end of a scan starts at most one line.
 */
#include "backends/rm40/RM40Arming.h"

using Hold = std::lock_guard<std::mutex>;

void RM40Arming::Arm()
{
    const Hold hold(mutex_);
    armed_ = true;
}

void RM40Arming::Disarm()
{
    const Hold hold(mutex_);
    // A mode still being set is left to FinishLine, which finds armed_ false and drops any kept
    // trigger.
    armed_ = false;
    ready_ = false;
}

void RM40Arming::BeginLine()
{
    const Hold hold(mutex_);
    ready_ = false;
    settingMode_ = true;
    triggerKept_ = false;
}

bool RM40Arming::FinishLine(bool modeSet)
{
    const Hold hold(mutex_);
    settingMode_ = false;
    const bool kept = triggerKept_;
    triggerKept_ = false;
    if (!modeSet || !armed_)
        return false;
    if (kept)
        return true;
    ready_ = true;
    return false;
}

RM40Arming::Trigger RM40Arming::OnTrigger()
{
    const Hold hold(mutex_);
    if (!armed_)
        return Trigger::Ignored;
    if (ready_) {
        // Cleared under the lock that tested it: of two simultaneous triggers, one gets StartLine.
        ready_ = false;
        return Trigger::StartLine;
    }
    if (settingMode_) {
        // A flag, not a count: three triggers here still give one line.
        triggerKept_ = true;
        return Trigger::Kept;
    }
    return Trigger::Ignored;
}

void RM40Arming::Unready()
{
    const Hold hold(mutex_);
    ready_ = false;
}

bool RM40Arming::Armed() const
{
    const Hold hold(mutex_);
    return armed_;
}

bool RM40Arming::Ready() const
{
    const Hold hold(mutex_);
    return ready_;
}
