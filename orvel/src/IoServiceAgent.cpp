/*
 * Passes device I/O calls to a replaceable function table and, for most of them, lets one run at a
 * time. Calls that start work or move data hold lock_ from the table test to the library's return,
 * so SetTable cannot switch tables under them. StopDiscovery, Close and Exit take no lock and work
 * on one atomic read of the pointer, so they need not wait for a call in progress. A missing table
 * or entry gives kIoUnavailable, or no action in the void methods.
 */
#include "orvel/Common/IoServiceAgent.h"

#include <contracts/OrvelIo.h>

#include <vector>

namespace ORVEL::Common {

// Keeps the pointer, not a copy, so the table must outlive its use here. A null argument is
// refused and the table set before stays in force.
bool IoServiceAgent::SetTable(const IoFunctionTable* table)
{
    if (table == nullptr)
        return false;
    ScopedLock hold(lock_);
    table_ = table;
    return true;
}

OrvelIoStatus IoServiceAgent::Init(std::int32_t option)
{
    ScopedLock hold(lock_);
    // Both reads of table_ see the same pointer, because SetTable changes it only under the lock
    // held here.
    if (table_ == nullptr || table_.load()->IOInit == nullptr)
        return kIoUnavailable;
    return table_.load()->IOInit(option);
}

OrvelIoStatus IoServiceAgent::StartDiscovery(OrvelIoDiscoveryRegistration* registration)
{
    ScopedLock hold(lock_);
    if (table_ == nullptr || table_.load()->IOStartDiscovery == nullptr)
        return kIoUnavailable;
    return table_.load()->IOStartDiscovery(registration);
}

OrvelIoStatus IoServiceAgent::GetDeviceName(std::uint32_t deviceId, char* buffer,
                                            std::uint32_t size)
{
    ScopedLock hold(lock_);
    if (table_ == nullptr || table_.load()->IOGetDeviceName == nullptr)
        return kIoUnavailable;
    return table_.load()->IOGetDeviceName(deviceId, buffer, size);
}

OrvelIoStatus IoServiceAgent::GetConnectionType(std::uint32_t deviceId, std::int32_t* type)
{
    ScopedLock hold(lock_);
    if (table_ == nullptr || table_.load()->IOGetConnectionType == nullptr)
        return kIoUnavailable;
    return table_.load()->IOGetConnectionType(deviceId, type);
}

OrvelIoStatus IoServiceAgent::GetUnitIdentifier(std::uint32_t deviceId, std::uint8_t* buffer,
                                                std::uint32_t* length, std::uint32_t size)
{
    ScopedLock hold(lock_);
    if (table_ == nullptr || table_.load()->IOGetUnitIdentifier == nullptr)
        return kIoUnavailable;
    return table_.load()->IOGetUnitIdentifier(deviceId, buffer, length, size);
}

OrvelIoStatus IoServiceAgent::Open(std::uint32_t deviceId, std::uint32_t* handle,
                                   OrvelIoEventRegistration* events)
{
    ScopedLock hold(lock_);
    if (table_ == nullptr || table_.load()->IOOpen == nullptr)
        return kIoUnavailable;
    return table_.load()->IOOpen(deviceId, handle, events);
}

// Splits the data into pieces of at most kMaxWrite bytes. The lock is held across all of them, so
// no other locked call comes between two pieces. The time-out applies to each piece, not to the
// whole write. With count 0 nothing is sent and the result is kIoUnavailable.
OrvelIoStatus IoServiceAgent::Write(std::uint32_t handle, const std::uint8_t* bytes,
                                    std::size_t count, std::uint32_t timeoutSeconds)
{
    ScopedLock hold(lock_);
    if (table_ == nullptr || table_.load()->IOWrite == nullptr)
        return kIoUnavailable;
    const std::vector<std::uint8_t> buffer(bytes, bytes + count);
    OrvelIoStatus status = kIoUnavailable;
    std::size_t sent = 0;
    // Sends full pieces only: 2 * kMaxWrite + 5 bytes make two rounds here and leave 5 for the
    // call below, while an exact multiple leaves none.
    while (count - sent >= orvelio::kMaxWrite) {
        status = table_.load()->IOWrite(handle, buffer.data() + sent, orvelio::kMaxWrite,
                                        timeoutSeconds);
        // The first failure ends the write. Earlier pieces have already gone out, and the caller
        // gets only the status, not how much was sent.
        if (status != 0)
            return status;
        sent += orvelio::kMaxWrite;
    }
    if (sent < count)
        status = table_.load()->IOWrite(handle, buffer.data() + sent,
                                        static_cast<std::uint32_t>(count - sent), timeoutSeconds);
    return status;
}

OrvelIoStatus IoServiceAgent::Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count,
                                   std::uint32_t timeoutSeconds)
{
    ScopedLock hold(lock_);
    if (table_ == nullptr || table_.load()->IORead == nullptr)
        return kIoUnavailable;
    return table_.load()->IORead(handle, buffer, count, timeoutSeconds);
}

void IoServiceAgent::IgnoreEvents(std::uint32_t handle, bool ignore)
{
    ScopedLock hold(lock_);
    if (table_ != nullptr && table_.load()->IOIgnoreBLEEventNotification != nullptr)
        table_.load()->IOIgnoreBLEEventNotification(handle, ignore ? 1 : 0);
}

void IoServiceAgent::StopDiscovery()
{
    // One read into a local, so the null tests and the call use the same table even if SetTable
    // runs in between. Taking lock_ here would make the stop wait behind a long Read or Write.
    const IoFunctionTable* table = table_;
    if (table != nullptr && table->IOStopDiscovery != nullptr)
        table->IOStopDiscovery();
}

void IoServiceAgent::Close(std::uint32_t* handle)
{
    const IoFunctionTable* table = table_;
    if (table != nullptr && table->IOClose != nullptr)
        table->IOClose(handle);
}

void IoServiceAgent::Exit()
{
    const IoFunctionTable* table = table_;
    if (table != nullptr && table->IOExit != nullptr)
        table->IOExit();
}

} // namespace ORVEL::Common
