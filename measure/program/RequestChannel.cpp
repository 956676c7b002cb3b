#include "program/RequestChannel.h"

void RequestChannel::PushLine(std::string line)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }
    changed_.notify_all();
}

void RequestChannel::PushEnd()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void RequestChannel::PostFatal(std::exception_ptr error)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fatal_)
            fatal_ = error;
    }
    changed_.notify_all();
}

RequestChannel::Item RequestChannel::Next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return fatal_ || !lines_.empty() || ended_; });
    Item item;
    if (fatal_) {
        item.kind = Item::Kind::Fatal;
        item.error = fatal_;
    } else if (!lines_.empty()) {
        item.kind = Item::Kind::Line;
        item.line = std::move(lines_.front());
        lines_.pop_front();
    }
    return item;
}

bool RequestChannel::InputEnded() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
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
