/*
 * One mutex guards all the state, and three conditions separate the waits: for the controller, for
 * the end and for the running request. A fatal error or Finish ends the main thread's wait, which
 * then sets stopped_ and waits until busy_ clears.
 */
#include "program/RequestChannel.h"

void RequestChannel::HandOver(CControllerBase* controller)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handed_)
            return;
        handed_ = true;
        controller_ = controller;
    }
    handedOver_.notify_all();
}

CControllerBase* RequestChannel::AwaitController()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Tests handed_ and not the pointer, because nullptr is a valid hand-over.
    handedOver_.wait(lock, [this] { return handed_; });
    return controller_;
}

void RequestChannel::PostFatal(std::exception_ptr error)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fatal_)
            fatal_ = error;
    }
    ended_.notify_all();
}

bool RequestChannel::BeginRequest()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_)
        return false;
    busy_ = true;
    return true;
}

void RequestChannel::EndRequest()
{
    bool awaited = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        // Read under the lock that clears busy_: a waiter that already set stopped_ gets its
        // wake-up, a later one finds busy_ false.
        awaited = stopped_;
    }
    // Nobody waits for an ordinary request's end: no wake-up for it.
    if (awaited)
        idle_.notify_all();
}

void RequestChannel::Finish(std::exception_ptr error)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        if (error && !fatal_)
            fatal_ = error;
    }
    ended_.notify_all();
}

bool RequestChannel::WaitForTheEnd()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return finished_ || fatal_; });
    stopped_ = true;
    idle_.wait(lock, [this] { return !busy_; });
    // Read after the idle wait, so a Finish during that wait still counts.
    return finished_;
}

bool RequestChannel::Finished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

void RequestChannel::RethrowFatal() const
{
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error = fatal_;
    }
    if (error)
        std::rethrow_exception(error);
}
