#include "program/RequestChannel.h"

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

std::unique_ptr<CControllerBase> RequestChannel::WaitForTheEnd()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return finished_ || (fatal_ && reading_); });
    if (finished_)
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
