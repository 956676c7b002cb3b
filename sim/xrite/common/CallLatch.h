// A test's hold on one call of a stand-in: armed for the nth call of a name
// (and, where given, a key), that call waits inside the library until the
// test releases it, so that a test holds an interleaving without a sleep.
// Its owner's mutex guards it; every member is called with that mutex held
// and notifies or waits on the owner's condition variable.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

namespace xritesim {

class CallLatch {
public:
    // nth 0 counts as 1. An empty key matches any.
    void Arm(const std::string& call, const std::string& key, unsigned int nth,
             std::condition_variable& changed);
    // Holds the calling thread, its lock released while it waits, when this
    // is the call the latch was armed for.
    void HoldHere(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                  const char* call, const std::string& key);
    // Whether the armed call was reached within the time.
    bool WaitHeld(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                  unsigned int timeoutMs) const;
    // Lets a held call go on and disarms the latch.
    void Release(std::condition_variable& changed);

private:
    std::string call_;
    std::string key_;
    unsigned int remaining_ = 0;
    bool armed_ = false;
    bool holding_ = false;
};

} // namespace xritesim
