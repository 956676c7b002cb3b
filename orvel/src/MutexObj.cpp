/*
 * Wraps a mutex with a scope guard that unlocks on leaving the scope, by exception too.
 */
#include "orvel/Common/MutexObj.h"

namespace ORVEL::Common {

void MutexObj::Lock()
{
    mutex_.lock();
}

void MutexObj::Unlock()
{
    mutex_.unlock();
}

ScopedLock::ScopedLock(MutexObj& mutex) : mutex_(&mutex)
{
    mutex_->Lock();
}

ScopedLock::~ScopedLock()
{
    mutex_->Unlock();
}

} // namespace ORVEL::Common
