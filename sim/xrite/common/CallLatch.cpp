/*
 * Counts matching calls down to the armed one and parks that caller on the owner's condition
 * variable until Release resets the latch.
 */
#include "CallLatch.h"

#include <chrono>

namespace xritesim {

void CallLatch::Arm(const std::string& call, const std::string& key, unsigned int nth,
                    std::condition_variable& changed)
{
    call_ = call;
    key_ = key;
    remaining_ = nth == 0 ? 1 : nth;
    armed_ = true;
    holding_ = false;
    changed.notify_all();
}

void CallLatch::HoldHere(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         const char* call, const std::string& key)
{
    if (!armed_ || call_ != call || (!key_.empty() && key_ != key))
        return;
    // Armed with nth 3, two matching calls leave 2 and 1 and pass; the third reaches 0 and waits.
    if (--remaining_ > 0)
        return;
    // Disarmed before the wait, so other matching calls pass meanwhile.
    armed_ = false;
    holding_ = true;
    changed.notify_all();
    changed.wait(lock, [this] { return !holding_; });
}

bool CallLatch::WaitHeld(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         unsigned int timeoutMs) const
{
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return holding_; });
}

void CallLatch::Release(std::condition_variable& changed)
{
    *this = CallLatch();
    changed.notify_all();
}

} // namespace xritesim
