/*
 * Keeps the first error under a mutex and passes it to the sink from whichever of Attach and Raise
 * comes second.
 */
#include "base/FatalErrorRelay.h"

void FatalErrorRelay::Attach(const Sink& sink)
{
    std::exception_ptr pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = sink;
        pending = error_;
    }
    if (pending && sink)
        sink(pending);
}

void FatalErrorRelay::Raise(std::exception_ptr error)
{
    // Copied under the lock and called after it, so a sink may call back into the relay without
    // deadlock.
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (error_ || !error)
            return;
        error_ = error;
        sink = sink_;
    }
    if (sink)
        sink(error);
}

bool FatalErrorRelay::Raised() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<bool>(error_);
}

std::exception_ptr FatalErrorRelay::Pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}
