// One open connection to one instrument: owns the I/O handle, runs the
// request/reply exchanges and lets the instrument's event bytes through its
// gate to the controller.
#pragma once

#include "orvel/CommandBuilder.h"
#include "orvel/Common/IoServiceAgent.h"
#include "orvel/Common/MutexObj.h"
#include "orvel/Protocol.h"

#include <cstdint>
#include <memory>

namespace ORVEL {

class Controller;

class Device {
public:
    Device(Common::IoServiceAgent* agent, Controller* controller);
    // Does not close the handle: the controller closes first.
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // 6 without agent, for id 0 or when already open; 100000 + s when the
    // library refuses.
    int Open(std::uint32_t deviceId);
    // 6 without agent or handle; once it returns no event of this device
    // arrives any more.
    int Close();

    // Writes the request, reads a reply of exactly replySize bytes into reply
    // and acknowledges it; exchanges of several threads on one device run
    // one after another. Event bytes found ahead of the reply reach the
    // controller on the calling thread, inside the exchange (the event gate
    // takes the device lock, never the exchange lock). 0, 6 without agent or handle, 100000 + s for
    // an I/O status s (5: no reply began in time, 100: the reply stayed short or a read of it ended
    // at its time-out).
    int Exchange(const Bytes& request, std::uint32_t writeTimeoutSeconds,
                 std::uint32_t readTimeoutSeconds, std::size_t replySize, Bytes& reply);

    // The event gate: the byte reaches the controller unless events were
    // switched off by a long exchange less than 500 ms ago.
    void DeliverEvent(std::uint8_t byte);

    bool EventsEnabled();
    bool IsOpen() const { return handle_ != 0; }

    static constexpr std::uint64_t kLongExchangeMs = 180000;
    static constexpr std::uint64_t kEventQuietMs = 500;
    // The longest a reply is waited for while event bytes keep coming:
    // beyond the long exchange, so the event gate can act first.
    static constexpr std::uint64_t kReplyLimitMs = 200000;

private:
    struct EventContext {
        Device* device;
        Controller* controller;
    };

    // An I/O-level status: 0, a library status, 5 or 100.
    unsigned ReadReply(std::size_t size, std::uint32_t timeoutSeconds, Bytes& reply);
    static void OnIoEvent(const std::uint8_t* bytes, std::uint32_t unused, void* context);

    Common::IoServiceAgent* agent_;
    std::uint32_t handle_ = 0;
    CommandBuilder builder_;
    std::unique_ptr<EventContext> eventContext_;
    std::uint8_t startByte_ = Frame::kStartByte;
    Common::MutexObj exchangeLock_; // one request and its reply at a time
    Common::MutexObj deviceLock_;
    bool eventsEnabled_ = true;
    std::uint64_t lastExchangeEndMs_ = 0;
    std::unique_ptr<OrvelIoEventRegistration> registration_;
};

} // namespace ORVEL
