/*
 * Runs one search for instruments at a time and hands its finds to the user's callback. Start
 * stores the callback, drops the last search's results and registers Thunk with the library, which
 * leads each reported device to OnFound. OnFound reads the name and identifier through the agent,
 * records them and then calls the user. A set callback_ also marks a search as running; it has its
 * own lock, apart from the one on the results.
 */
#include "orvel/Discovery.h"

#include "orvel/Status.h"

#include <array>

namespace ORVEL {

Discovery::Discovery(Common::IoServiceAgent* agent)
    : agent_(agent), registration_(std::make_unique<OrvelIoDiscoveryRegistration>())
{
}

Discovery::~Discovery()
{
    // The library must not call a thunk that points at a dead object.
    bool searching = false;
    {
        Common::ScopedLock hold(callbackLock_);
        searching = callback_ != nullptr;
    }
    if (searching)
        Stop();
}

int Discovery::Start(DiscoveryCallback callback, void* context)
{
    {
        Common::ScopedLock hold(callbackLock_);
        if (callback_ != nullptr || callback == nullptr)
            return kFailure;
        // Set before the library starts, as a device reported before StartDiscovery returns would
        // otherwise find no callback and be dropped.
        callback_ = callback;
        context_ = context;
    }
    {
        Common::ScopedLock hold(listLock_);
        deviceIds_.clear();
        identifiers_.clear();
        records_.clear();
    }
    registration_->context = this;
    registration_->callback = &Discovery::Thunk;
    const OrvelIoStatus status = agent_->StartDiscovery(registration_.get());
    if (status == 0)
        return kSuccess;
    // No search runs: the next Start must not be refused because of this one.
    Common::ScopedLock hold(callbackLock_);
    callback_ = nullptr;
    context_ = nullptr;
    return IoFailure(status);
}

void Discovery::Stop()
{
    // Called without callbackLock_, which OnFound holds during the user's callback. A report
    // arriving after the clearing below finds callback_ null.
    if (agent_ != nullptr)
        agent_->StopDiscovery();
    Common::ScopedLock hold(callbackLock_);
    callback_ = nullptr;
    context_ = nullptr;
}

std::uint32_t Discovery::FindDeviceId(const UnitIdentifier& identifier)
{
    Common::ScopedLock hold(listLock_);
    const auto found = deviceIds_.find(identifier);
    return found != deviceIds_.end() ? found->second : 0;
}

std::int32_t Discovery::Thunk(std::uint32_t deviceId, void* context)
{
    // Nothing may unwind into the library's thread.
    try {
        static_cast<Discovery*>(context)->OnFound(deviceId);
    } catch (...) {
    }
    return 0;
}

void Discovery::OnFound(std::uint32_t deviceId)
{
    std::array<char, orvelio::kDeviceNameSize> name{};
    if (agent_->GetDeviceName(deviceId, name.data(), orvelio::kDeviceNameSize) != 0)
        return;
    name.back() = '\0'; // a library that fills every byte still leaves a name
    if (name[0] == '\0')
        return;

    auto identifier =
        std::make_shared<UnitIdentifier>(orvelio::kUnitIdentifierSize, std::uint8_t{0});
    std::uint32_t length = 0;
    if (agent_->GetUnitIdentifier(deviceId, identifier->data(), &length,
                                  orvelio::kUnitIdentifierSize) != 0 ||
        length == 0)
        return;
    identifier->resize(length, 0);

    auto record = std::make_shared<_ORVEL_DISCOVERYDEVICEINFO>();
    record->unitIdentifier = identifier.get();
    {
        // The record points into the identifier by raw pointer, so identifiers_ keeps the bytes
        // alive until Start clears both lists. The lock ends before the user's callback, so a
        // callback that reaches FindDeviceId does not meet it still held.
        Common::ScopedLock hold(listLock_);
        deviceIds_.emplace(*identifier, deviceId); // the first id seen for an identifier wins
        identifiers_.push_back(identifier);
        records_.push_back(record);
    }

    std::int32_t connectionType = 0;
    agent_->GetConnectionType(deviceId, &connectionType);

    // Held through the user's callback, so Stop, which needs this lock to clear callback_, waits
    // for a call in progress.
    Common::ScopedLock hold(callbackLock_);
    if (callback_ != nullptr)
        callback_(context_, name.data(), identifier->data(), length, record.get(), connectionType);
}

} // namespace ORVEL
