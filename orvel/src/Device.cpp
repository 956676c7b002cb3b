#include "orvel/Device.h"

#include "orvel/Controller.h"
#include "orvel/Status.h"
#include "platform/Time.h"

#include <algorithm>

namespace ORVEL {
namespace {

bool AcceptableRead(OrvelIoStatus status)
{
    // A short read is no error at this stage, because the missing part of a reply can be read
    // afterwards.
    return status == 0 || status == orvelio::kShortRead;
}

} // namespace

// The registration stores the address of the event context, so eventContext_ has to be initialised
// first. Both live on the heap, which keeps their addresses fixed while the library holds them.
Device::Device(Common::IoServiceAgent* agent, Controller* controller)
    : agent_(agent), eventContext_(std::make_unique<EventContext>(EventContext{this, controller})),
      registration_(std::make_unique<OrvelIoEventRegistration>(
          OrvelIoEventRegistration{eventContext_.get(), &Device::OnIoEvent}))
{
}

int Device::Open(std::uint32_t deviceId)
{
    // Id 0 is what a failed discovery lookup returns. A device that is already open is refused, so
    // its handle is not overwritten.
    if (agent_ == nullptr || deviceId == 0 || handle_ != 0)
        return kFailure;
    const OrvelIoStatus status = agent_->Open(deviceId, &handle_, registration_.get());
    if (status != 0) {
        // A zero handle means "not open" to the other methods, so whatever the failed call left
        // there is cleared.
        handle_ = 0;
        return IoFailure(status);
    }
    return kSuccess;
}

int Device::Close()
{
    if (agent_ == nullptr || handle_ == 0)
        return kFailure;
    agent_->Close(&handle_);
    handle_ = 0;
    return kSuccess;
}

int Device::Exchange(const Bytes& request, std::uint32_t writeTimeoutSeconds,
                     std::uint32_t readTimeoutSeconds, std::size_t replySize, Bytes& reply)
{
    if (agent_ == nullptr || handle_ == 0)
        return kFailure;
    // A request and its reply are one exchange: another thread's request in
    // between would take this reply, or give this thread its own.
    Common::ScopedLock exchange(exchangeLock_);
    const std::uint64_t start = platform::NowMs();
    agent_->IgnoreEvents(handle_, true);
    int result = kSuccess;
    const OrvelIoStatus written =
        agent_->Write(handle_, request.data(), request.size(), writeTimeoutSeconds);
    if (written != 0) {
        result = IoFailure(written);
    } else if (const unsigned read = ReadReply(replySize, readTimeoutSeconds, reply); read != 0) {
        result = IoFailure(read);
    }
    agent_->IgnoreEvents(handle_, false);

    const Bytes acknowledgement = builder_.Acknowledge(result == kSuccess);
    const OrvelIoStatus acknowledged =
        agent_->Write(handle_, acknowledgement.data(), acknowledgement.size(), writeTimeoutSeconds);
    if (acknowledged != 0 && result == kSuccess)
        result = IoFailure(acknowledged);

    Common::ScopedLock hold(deviceLock_);
    lastExchangeEndMs_ = platform::NowMs();
    if (lastExchangeEndMs_ - start >= kLongExchangeMs)
        eventsEnabled_ = false;
    return result;
}

unsigned Device::ReadReply(std::size_t size, std::uint32_t timeoutSeconds, Bytes& reply)
{
    // The time left shrinks by the whole seconds each read took, so an
    // instrument that sends event bytes in reads of under a second keeps the
    // exchange going (up to the long exchange that closes the event gate);
    // the overall bound ends one whose library never stops sending.
    const std::uint64_t giveUp = platform::NowMs() + kReplyLimitMs;
    std::int64_t secondsLeft = timeoutSeconds;
    bool cutShort = false; // a read ended at its time-out: what it left is not received
    const auto read = [&](std::uint8_t* into, std::size_t count, std::uint32_t timeout) {
        const std::uint64_t before = platform::NowMs();
        const OrvelIoStatus status =
            agent_->Read(handle_, into, static_cast<std::uint32_t>(count), timeout);
        secondsLeft -= static_cast<std::int64_t>((platform::NowMs() - before) / 1000);
        cutShort = cutShort || status == orvelio::kShortRead;
        return status;
    };
    const auto timeLeft = [&] {
        return secondsLeft > 0 ? static_cast<std::uint32_t>(secondsLeft) : 0u;
    };

    Bytes buffer(size, 0);
    OrvelIoStatus status = read(buffer.data(), size, timeoutSeconds);
    if (!AcceptableRead(status))
        return status;

    const auto holdsStart = [this](const Bytes& bytes) {
        return std::find(bytes.begin(), bytes.end(), startByte_) != bytes.end();
    };
    if (!holdsStart(buffer)) {
        // Nothing but event bytes so far: read on until a reply begins.
        Bytes chunk(size);
        for (;;) {
            // Zeroed for every chunk: bytes left from the last one would be
            // taken for bytes received now.
            std::fill(chunk.begin(), chunk.end(), std::uint8_t{0});
            status = read(chunk.data(), size, timeLeft());
            if (!AcceptableRead(status))
                return status;
            buffer.insert(buffer.end(), chunk.begin(), chunk.end());
            if (holdsStart(chunk))
                break;
            if (secondsLeft <= 0 || platform::NowMs() >= giveUp)
                return kNoStartByte;
        }
    }

    const auto start = std::find(buffer.begin(), buffer.end(), startByte_);
    const Bytes events(buffer.begin(), start);
    buffer.erase(buffer.begin(), start);
    for (std::uint8_t event : events)
        DeliverEvent(event);

    if (buffer.size() < size) {
        Bytes rest(size - buffer.size(), 0);
        status = read(rest.data(), rest.size(), timeLeft());
        if (status != 0)
            return status;
        buffer.insert(buffer.end(), rest.begin(), rest.end());
    }
    // Zeros a read left where nothing arrived are no reply's content.
    if (buffer.size() != size || cutShort)
        return kIncompleteReply;
    reply = std::move(buffer);
    return 0;
}

void Device::DeliverEvent(std::uint8_t byte)
{
    Common::ScopedLock hold(deviceLock_);
    // While events are off, a byte that comes too soon after the last exchange is dropped, not
    // queued. The first one after the quiet period switches events back on and is delivered
    // itself.
    if (!eventsEnabled_) {
        if (platform::NowMs() - lastExchangeEndMs_ < kEventQuietMs)
            return;
        eventsEnabled_ = true;
    }
    if (eventContext_->controller != nullptr)
        eventContext_->controller->ExecuteEventCallback(byte);
}

bool Device::EventsEnabled()
{
    Common::ScopedLock hold(deviceLock_);
    // Reports the stored switch only: it stays false after the quiet period until an event
    // arrives.
    return eventsEnabled_;
}

void Device::OnIoEvent(const std::uint8_t* bytes, std::uint32_t /*unused*/, void* context)
{
    if (bytes == nullptr || context == nullptr)
        return;
    // Nothing may unwind into the library's thread.
    try {
        static_cast<EventContext*>(context)->device->DeliverEvent(bytes[0]);
    } catch (...) {
    }
}

} // namespace ORVEL
