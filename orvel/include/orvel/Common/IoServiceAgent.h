// The one way into the I/O library for an SDK controller: owns the borrowed
// table and serialises the calls made through it.
#pragma once

#include "orvel/Common/MutexObj.h"
#include "orvel/IoFunctionTable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ORVEL::Common {

class IoServiceAgent {
public:
    IoServiceAgent() = default;
    virtual ~IoServiceAgent() = default;
    IoServiceAgent(const IoServiceAgent&) = delete;
    IoServiceAgent& operator=(const IoServiceAgent&) = delete;

    // False, and nothing stored, for an empty table.
    bool SetTable(const IoFunctionTable* table);

    OrvelIoStatus Init(std::int32_t option);
    OrvelIoStatus StartDiscovery(OrvelIoDiscoveryRegistration* registration);
    OrvelIoStatus GetDeviceName(std::uint32_t deviceId, char* buffer, std::uint32_t size);
    OrvelIoStatus GetConnectionType(std::uint32_t deviceId, std::int32_t* type);
    OrvelIoStatus GetUnitIdentifier(std::uint32_t deviceId, std::uint8_t* buffer,
                                    std::uint32_t* length, std::uint32_t size);
    OrvelIoStatus Open(std::uint32_t deviceId, std::uint32_t* handle,
                       OrvelIoEventRegistration* events);
    // Sends the bytes in blocks of at most orvelio::kMaxWrite under one hold
    // of the lock; the first failing block ends the write.
    OrvelIoStatus Write(std::uint32_t handle, const std::uint8_t* bytes, std::size_t count,
                        std::uint32_t timeoutSeconds);
    OrvelIoStatus Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count,
                       std::uint32_t timeoutSeconds);
    void IgnoreEvents(std::uint32_t handle, bool ignore);

    // These three wait for the library's own threads, which call back into
    // the library through this agent: they run without the agent's lock, or
    // a discovery or event thread caught waiting for it would never finish.
    void StopDiscovery();
    void Close(std::uint32_t* handle);
    void Exit();

private:
    // Set once, before any other call; read without the lock by the three
    // calls above.
    std::atomic<const IoFunctionTable*> table_{nullptr};
    MutexObj lock_;
};

} // namespace ORVEL::Common
