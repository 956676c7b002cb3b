// A scripted stand-in for the I/O library inside the test program: the
// instrument's byte stream, the writes it received, the devices a search
// reports (from a thread of its own, as the real library does), and a clock
// that tests move by hand.
#pragma once

#include "ManualClock.h"
#include "orvel/IoFunctionTable.h"
#include "orvel/Protocol.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orveltest {

using corvid::test::ManualClock;
using corvid::test::ManualClockScope;

struct FakeDevice {
    std::uint32_t id;
    std::string name;
    ORVEL::Bytes identifier;
    std::int32_t connectionType;
};

class FakeIoLibrary {
public:
    FakeIoLibrary();
    ~FakeIoLibrary();

    // A table whose entries reach this object (one fake at a time).
    const ORVEL::IoFunctionTable& Table() const { return table_; }

    // Bytes the instrument sends; reads take from the front.
    void Send(const ORVEL::Bytes& bytes);
    // The answer of the instrument to each request frame written (not to
    // acknowledgements); empty for no answer.
    std::function<ORVEL::Bytes(const ORVEL::Bytes& request)> responder;
    // Told of every write as it comes (on the writing thread).
    std::function<void(const ORVEL::Bytes& written)> onWrite;
    // Statuses the next reads / writes answer instead of working.
    std::deque<OrvelIoStatus> readStatuses;
    std::deque<OrvelIoStatus> writeStatuses;
    // Milliseconds each read takes on the manual clock (if one is set).
    std::uint64_t readMs = 0;
    ManualClock* clock = nullptr;

    OrvelIoStatus initStatus = 0;
    OrvelIoStatus openStatus = 0;
    OrvelIoStatus discoveryStatus = 0;
    std::vector<FakeDevice> devices;
    // The search reports nothing until IOStopDiscovery is called, then
    // reports while the stop waits for it, as a library that finishes its
    // round before its thread ends.
    bool reportOnlyWhenStopped = false;

    // What the SDK did.
    std::vector<ORVEL::Bytes> writes;
    std::vector<std::uint32_t> readCounts;
    std::vector<std::uint32_t> readTimeouts;
    std::vector<int> ignoreCalls;
    int opens = 0;
    int closes = 0;
    int exits = 0;
    std::atomic<int> reported{0};

    // The request frames written, without acknowledgements.
    std::vector<ORVEL::Bytes> Requests() const;

    // Calls the event callback registered at open, as the library's event
    // thread would.
    void RaiseEvent(std::uint8_t byte);
    // Waits until the discovery thread has reported every device.
    void WaitForDiscovery();

private:
    static FakeIoLibrary* current;
    static OrvelIoStatus Init(std::int32_t option);
    static void Exit();
    static OrvelIoStatus StartDiscovery(OrvelIoDiscoveryRegistration* registration);
    static void StopDiscovery();
    static OrvelIoStatus GetDeviceName(std::uint32_t id, char* buffer, std::uint32_t size);
    static OrvelIoStatus GetConnectionType(std::uint32_t id, std::int32_t* type);
    static OrvelIoStatus GetUnitIdentifier(std::uint32_t id, std::uint8_t* buffer,
                                           std::uint32_t* length, std::uint32_t size);
    static OrvelIoStatus Open(std::uint32_t id, std::uint32_t* handle,
                              OrvelIoEventRegistration* events);
    static void Close(std::uint32_t* handle);
    static OrvelIoStatus Write(std::uint32_t handle, const std::uint8_t* bytes, std::uint32_t count,
                               std::uint32_t timeout);
    static OrvelIoStatus Read(std::uint32_t handle, std::uint8_t* buffer, std::uint32_t count,
                              std::uint32_t timeout);
    static void Ignore(std::uint32_t handle, std::int32_t ignore);
    const FakeDevice* Find(std::uint32_t id) const;

    ORVEL::IoFunctionTable table_;
    std::mutex mutex_;
    std::deque<std::uint8_t> incoming_;
    OrvelIoEventRegistration events_{};
    std::thread discovery_;
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopRequested_ = false;
};

// A reply frame: 00 43 code group length payload.
ORVEL::Bytes Reply(std::uint8_t code, std::uint8_t group, const ORVEL::Bytes& payload);
ORVEL::Bytes WordReply(std::uint8_t code, const std::string& word);

} // namespace orveltest
