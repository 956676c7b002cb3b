#include "program/RequestChannel.h"

#include <chrono>

CControllerBase* RequestChannel::Install(std::unique_ptr<CControllerBase> controller)
{
    std::lock_guard<std::mutex> lock(mutex_);
    controller_ = std::move(controller);
    return controller_.get();
}

bool RequestChannel::BeginRead()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (fatal_)
        return false;
    reading_ = true;
    return true;
}

bool RequestChannel::EndRead()
{
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = false;
    return !takenOver_;
}

std::unique_ptr<CControllerBase> RequestChannel::Uninstall()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(controller_);
}

void RequestChannel::PostFatal(std::exception_ptr error)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fatal_ || !error)
            return;
        fatal_ = error;
    }
    ended_.notify_all();
}

void RequestChannel::Finish(std::exception_ptr error, bool refused)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        refused_ = refused;
        if (error && !fatal_)
            fatal_ = error;
    }
    ended_.notify_all();
}

RequestChannel::End RequestChannel::WaitForTheEnd()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return finished_ || (fatal_ && reading_); });
    return finished_ ? End::Finished : End::ErrorWhileReading;
}

void RequestChannel::WaitFinishedFor(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return finished_; });
}

std::unique_ptr<CControllerBase> RequestChannel::TakeOver()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_ || !reading_)
        return nullptr;
    takenOver_ = true;
    return std::move(controller_);
}

bool RequestChannel::Finished() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

bool RequestChannel::Refused() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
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
