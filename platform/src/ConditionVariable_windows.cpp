/*
 * Builds the mutex and the condition variable on the system's slim lock and CONDITION_VARIABLE,
 * each kept in a plain pointer member that is reinterpreted at every call. A wait gives up the
 * caller's lock while it sleeps and holds it again on return, so the lock must be held on entry.
 * Wakeups can be spurious, so callers have to recheck their condition.
 */
#include "platform/ConditionVariable.h"

#include <windows.h>

namespace platform {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the system's lock and condition variable are one pointer each");

PSRWLOCK SystemLock(void*& storage)
{
    return reinterpret_cast<PSRWLOCK>(&storage);
}

PCONDITION_VARIABLE SystemVariable(void*& storage)
{
    return reinterpret_cast<PCONDITION_VARIABLE>(&storage);
}

// Whole milliseconds until the deadline, rounded up so a wait never ends
// before it; below INFINITE.
DWORD MillisecondsUntil(ConditionVariable::Clock::time_point deadline)
{
    // With 1.2 ms left this gives 2; rounding down would wake the thread early and make it wait
    // again.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - ConditionVariable::Clock::now())
            .count();
    if (left <= 0)
        return 0;
    // INFINITE itself would mean no timeout, so longer waits are cut just below it.
    constexpr long long kLongest = INFINITE - 1;
    return static_cast<DWORD>(left < kLongest ? left : kLongest);
}

} // namespace

void Mutex::lock()
{
    AcquireSRWLockExclusive(SystemLock(lock_));
}

bool Mutex::try_lock()
{
    return TryAcquireSRWLockExclusive(SystemLock(lock_)) != 0;
}

void Mutex::unlock()
{
    ReleaseSRWLockExclusive(SystemLock(lock_));
}

void ConditionVariable::notify_one() noexcept
{
    WakeConditionVariable(SystemVariable(variable_));
}

void ConditionVariable::notify_all() noexcept
{
    WakeAllConditionVariable(SystemVariable(variable_));
}

void ConditionVariable::wait(Lock& lock)
{
    // The final 0 says the lock is held exclusively, which is how Mutex::lock takes it.
    SleepConditionVariableSRW(SystemVariable(variable_), SystemLock(lock.mutex()->lock_), INFINITE,
                              0);
}

std::cv_status ConditionVariable::wait_until(Lock& lock, Clock::time_point deadline)
{
    const DWORD ms = MillisecondsUntil(deadline);
    if (ms > 0)
        SleepConditionVariableSRW(SystemVariable(variable_), SystemLock(lock.mutex()->lock_), ms,
                                  0);
    // The clock decides, not the system call's result: a wait cut short or woken early reports
    // no_timeout, and a notification that arrives at the deadline counts as timeout.
    return Clock::now() < deadline ? std::cv_status::no_timeout : std::cv_status::timeout;
}

} // namespace platform
