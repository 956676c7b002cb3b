// The SDK's lock pair: a lock that its owning thread may take again, and the
// guard that holds it for a scope.
#pragma once

#include <mutex>

namespace ORVEL::Common {

class MutexObj {
public:
    MutexObj() = default;
    virtual ~MutexObj() = default;
    MutexObj(const MutexObj&) = delete;
    MutexObj& operator=(const MutexObj&) = delete;

    void Lock();
    void Unlock();

private:
    std::recursive_mutex mutex_;
};

class ScopedLock {
public:
    explicit ScopedLock(MutexObj& mutex);
    virtual ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    MutexObj* mutex_;
};

} // namespace ORVEL::Common
