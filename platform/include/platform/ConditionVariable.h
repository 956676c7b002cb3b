// A mutex and a condition variable whose timed waits end on time.
//
// On Windows the toolchain's threads library waits through a semaphore and
// rounds every time-out up to the next whole millisecond and then some: a
// wait of 2 ms ends after 3.2 ms under Wine, one of 20 ms after 21.4 ms.
// These wait on the system's own slim reader/writer lock and condition
// variable instead (2.1 ms and 20.1 ms), and wake a waiter in about half
// the time. Elsewhere they are the standard library's.
//
// The interface is the standard one the code here uses: lock with
// std::unique_lock<platform::Mutex>, wait, wait_until on the steady clock,
// wait_for, notify_one and notify_all.
#pragma once

#if defined(_WIN32)

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

private:
    friend class ConditionVariable;
    void* lock_ = nullptr; // an SRWLOCK, unlocked when zero
};

class ConditionVariable {
public:
    using Lock = std::unique_lock<Mutex>;
    using Clock = std::chrono::steady_clock;

    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void notify_one() noexcept;
    void notify_all() noexcept;

    void wait(Lock& lock);
    template <class Predicate> void wait(Lock& lock, Predicate stop)
    {
        while (!stop())
            wait(lock);
    }

    std::cv_status wait_until(Lock& lock, Clock::time_point deadline);
    template <class Predicate>
    bool wait_until(Lock& lock, Clock::time_point deadline, Predicate stop)
    {
        while (!stop())
            if (wait_until(lock, deadline) == std::cv_status::timeout)
                return stop();
        return true;
    }

    template <class Rep, class Period>
    std::cv_status wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& time)
    {
        return wait_until(lock, Clock::now() + std::chrono::ceil<Clock::duration>(time));
    }
    template <class Rep, class Period, class Predicate>
    bool wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& time, Predicate stop)
    {
        return wait_until(lock, Clock::now() + std::chrono::ceil<Clock::duration>(time),
                          std::move(stop));
    }

private:
    void* variable_ = nullptr; // a CONDITION_VARIABLE, empty when zero
};

} // namespace platform

#else

#include <condition_variable>
#include <mutex>

namespace platform {

using Mutex = std::mutex;
using ConditionVariable = std::condition_variable;

} // namespace platform

#endif
