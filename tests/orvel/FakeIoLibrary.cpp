/*
 * Plays the IO library behind a table of plain functions, which reach the object through the
 * static pointer current. Tests set statuses, devices and a responder; writes are recorded and may
 * queue reply bytes, which reads then take from one stream. Devices are reported from a thread of
 * the fake's own, and events go to the callback registered at Open. The newest object receives the
 * calls made through any table.
 */
#include "FakeIoLibrary.h"

#include "orvel/CommandBuilder.h"

#include <algorithm>
#include <cstring>

namespace orveltest {

FakeIoLibrary* FakeIoLibrary::current = nullptr;

FakeIoLibrary::FakeIoLibrary()
{
    current = this;
    table_.IOInit = &Init;
    table_.IOExit = &Exit;
    table_.IOStartDiscovery = &StartDiscovery;
    table_.IOStopDiscovery = &StopDiscovery;
    table_.IOGetDeviceName = &GetDeviceName;
    table_.IOGetConnectionType = &GetConnectionType;
    table_.IOGetUnitIdentifier = &GetUnitIdentifier;
    table_.IOOpen = &Open;
    table_.IOClose = &Close;
    table_.IOWrite = &Write;
    table_.IORead = &Read;
    table_.IOIgnoreBLEEventNotification = &Ignore;
}

FakeIoLibrary::~FakeIoLibrary()
{
    // The thread uses this object, and destroying a joinable std::thread ends the program. With
    // reportOnlyWhenStopped set, a running discovery must have been stopped first, or this join
    // waits for ever.
    if (discovery_.joinable())
        discovery_.join();
    current = nullptr;
}

void FakeIoLibrary::Send(const ORVEL::Bytes& bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
}

std::vector<ORVEL::Bytes> FakeIoLibrary::Requests() const
{
    std::vector<ORVEL::Bytes> requests;
    // One-byte writes are acknowledgements, 0xFF or 0xFE, not requests.
    for (const auto& w : writes)
        if (w.size() > 1)
            requests.push_back(w);
    return requests;
}

void FakeIoLibrary::RaiseEvent(std::uint8_t byte)
{
    OrvelIoEventRegistration events;
    {
        // Copied under the lock but called outside it, so the callback may use the fake without
        // locking mutex_ twice. Before Open and after Close there is no callback and the event is
        // dropped.
        std::lock_guard<std::mutex> hold(mutex_);
        events = events_;
    }
    if (events.callback != nullptr)
        events.callback(&byte, 1, events.context);
}

void FakeIoLibrary::WaitForDiscovery()
{
    if (discovery_.joinable())
        discovery_.join();
}

const FakeDevice* FakeIoLibrary::Find(std::uint32_t id) const
{
    for (const auto& device : devices)
        if (device.id == id)
            return &device;
    return nullptr;
}

OrvelIoStatus FakeIoLibrary::Init(std::int32_t)
{
    return current->initStatus;
}

void FakeIoLibrary::Exit()
{
    ++current->exits;
}

OrvelIoStatus FakeIoLibrary::StartDiscovery(OrvelIoDiscoveryRegistration* registration)
{
    if (current->discoveryStatus != 0)
        return current->discoveryStatus;
    // The old thread must be joined before discovery_ is assigned, since assigning over a joinable
    // thread ends the program. It also lets stopRequested_ be reset below without the lock.
    current->WaitForDiscovery();
    // The thread may outlive the caller's registration, so it works on a copy.
    const OrvelIoDiscoveryRegistration copy = *registration;
    FakeIoLibrary* self = current;
    self->stopRequested_ = false;
    current->discovery_ = std::thread([self, copy] {
        if (self->reportOnlyWhenStopped) {
            std::unique_lock<std::mutex> lock(self->stopMutex_);
            self->stopSignal_.wait(lock, [self] { return self->stopRequested_; });
        }
        // Read without a lock, so tests may change the devices only while no discovery thread
        // runs.
        for (const auto& device : self->devices) {
            copy.callback(device.id, copy.context);
            ++self->reported;
        }
    });
    return 0;
}

void FakeIoLibrary::StopDiscovery()
{
    {
        // Set under the mutex so that the wake-up cannot fall between the waiting thread's check
        // and its sleep. It is released before the join, because that thread needs it to go on.
        std::lock_guard<std::mutex> hold(current->stopMutex_);
        current->stopRequested_ = true;
    }
    current->stopSignal_.notify_all();
    current->WaitForDiscovery();
}

OrvelIoStatus FakeIoLibrary::GetDeviceName(std::uint32_t id, char* buffer, std::uint32_t size)
{
    const FakeDevice* device = current->Find(id);
    if (device == nullptr)
        return 2;
    // Writes size - 1 bytes, padding a short name with zeros; the last byte of the buffer is left
    // to the caller.
    std::strncpy(buffer, device->name.c_str(), size - 1);
    return 0;
}

OrvelIoStatus FakeIoLibrary::GetConnectionType(std::uint32_t id, std::int32_t* type)
{
    const FakeDevice* device = current->Find(id);
    if (device == nullptr)
        return 2;
    *type = device->connectionType;
    return 0;
}

OrvelIoStatus FakeIoLibrary::GetUnitIdentifier(std::uint32_t id, std::uint8_t* buffer,
                                               std::uint32_t* length, std::uint32_t size)
{
    const FakeDevice* device = current->Find(id);
    if (device == nullptr)
        return 2;
    const auto stored = std::min<std::size_t>(size, device->identifier.size());
    std::copy_n(device->identifier.begin(), stored, buffer);
    *length = static_cast<std::uint32_t>(device->identifier.size());
    return 0;
}

OrvelIoStatus FakeIoLibrary::Open(std::uint32_t id, std::uint32_t* handle,
                                  OrvelIoEventRegistration* events)
{
    ++current->opens;
    if (current->openStatus != 0)
        return current->openStatus;
    std::lock_guard<std::mutex> hold(current->mutex_);
    current->events_ = *events;
    *handle = 0x100 + id;
    return 0;
}

void FakeIoLibrary::Close(std::uint32_t* handle)
{
    ++current->closes;
    std::lock_guard<std::mutex> hold(current->mutex_);
    current->events_ = {};
    *handle = 0;
}

OrvelIoStatus FakeIoLibrary::Write(std::uint32_t, const std::uint8_t* bytes, std::uint32_t count,
                                   std::uint32_t)
{
    FakeIoLibrary& self = *current;
    // Recorded before any failure, so failed writes are listed too.
    self.writes.emplace_back(bytes, bytes + count);
    if (self.onWrite)
        self.onWrite(self.writes.back());
    // Each write uses up one status, acknowledgements included: {0, 13} passes a request and fails
    // its acknowledgement. A failed write queues no reply.
    if (!self.writeStatuses.empty()) {
        const OrvelIoStatus status = self.writeStatuses.front();
        self.writeStatuses.pop_front();
        if (status != 0)
            return status;
    }
    if (count > 1 && self.responder)
        self.Send(self.responder(self.writes.back()));
    return 0;
}

OrvelIoStatus FakeIoLibrary::Read(std::uint32_t, std::uint8_t* buffer, std::uint32_t count,
                                  std::uint32_t timeout)
{
    FakeIoLibrary& self = *current;
    self.readCounts.push_back(count);
    self.readTimeouts.push_back(timeout);
    if (self.clock != nullptr)
        self.clock->Advance(self.readMs);
    // A scripted failure returns before the stream is touched, so its bytes stay queued for the
    // next read.
    if (!self.readStatuses.empty()) {
        const OrvelIoStatus status = self.readStatuses.front();
        self.readStatuses.pop_front();
        if (status != 0)
            return status;
    }
    std::lock_guard<std::mutex> hold(self.mutex_);
    std::uint32_t stored = 0;
    while (stored < count && !self.incoming_.empty()) {
        buffer[stored++] = self.incoming_.front();
        self.incoming_.pop_front();
    }
    // A short read does not wait for more; the bytes it did get are in the buffer and gone from
    // the stream.
    return stored == count ? 0 : orvelio::kShortRead;
}

void FakeIoLibrary::Ignore(std::uint32_t, std::int32_t ignore)
{
    current->ignoreCalls.push_back(ignore);
}

ORVEL::Bytes Reply(std::uint8_t code, std::uint8_t group, const ORVEL::Bytes& payload)
{
    return ORVEL::BuildFrame(code, group, payload);
}

ORVEL::Bytes WordReply(std::uint8_t code, const std::string& word)
{
    return Reply(code, 0x01, ORVEL::Bytes(word.begin(), word.end()));
}

} // namespace orveltest
