/*
 * Runs the SDK's operations on top of the I/O library. Initialize must succeed before a search or
 * an Open, as it creates the library agent and the Discovery that borrows it. Open turns a
 * discovered record into a Device and completes the connect handshake; later commands build a
 * request, pass it through Device::Exchange and decode the reply. Event bytes travel the other
 * way, from Device to the registered callback, guarded by lock_. Finalize undoes Initialize and
 * also runs from the destructor.
 */
#include "orvel/Controller.h"

#include "orvel/Log.h"
#include "orvel/ReplyDecoders.h"
#include "orvel/Status.h"
#include "platform/Time.h"

#include <limits>
#include <new>

namespace ORVEL {
namespace {

// At most one controller is initialised in a process at a time.
std::atomic<bool> initialised{false};

} // namespace

Controller::Controller()
{
    Enter("Controller");
    Leave("Controller", kSuccess);
}

Controller::~Controller()
{
    Enter("~Controller");
    FinalizeOperation();
    Leave("~Controller", kSuccess);
}

void Controller::Enter(const char* name)
{
    Log::Instance().Write("Enter: " + prefix_ + name);
}

// Passes the status through so that a method can trace and return in one statement. Early returns
// do not come here, so an Enter line without its Leave marks a call that ended early.
int Controller::Leave(const char* name, int status)
{
    Log::Instance().Write("Leave: " + prefix_ + name + " : " + std::to_string(status));
    return status;
}

int Controller::Initialize(const IoFunctionTable* table, std::int32_t option)
{
    Enter("Initialize");
    // Refuses a second Initialize on this object; the flag below refuses one on another object.
    if (agent_ != nullptr || discovery_ != nullptr)
        return kFailure;
    // Claimed before the library is asked, so two threads cannot both pass.
    bool expected = false;
    if (!initialised.compare_exchange_strong(expected, true))
        return kFailure;
    agent_ = std::make_unique<Common::IoServiceAgent>();
    if (!agent_->SetTable(table)) {
        // Each failure from here on drops the agent and gives the claim back, so that Initialize
        // can be tried again.
        agent_.reset();
        initialised = false;
        return kFailure;
    }
    if (const OrvelIoStatus status = agent_->Init(option); status != 0) {
        agent_.reset();
        initialised = false;
        return IoFailure(status);
    }
    // Created last, since it keeps a raw pointer to the agent and must not outlive it.
    discovery_ = std::make_unique<Discovery>(agent_.get());
    return Leave("Initialize", kSuccess);
}

int Controller::Finalize()
{
    return FinalizeOperation();
}

// Can run repeatedly: after an explicit Finalize the destructor comes here again, finds both
// pointers null and only writes the trace.
int Controller::FinalizeOperation()
{
    Enter("Finalize");
    // The search ends before the library does, so no thunk can reach a
    // discovery object that is going.
    if (discovery_ != nullptr)
        discovery_->Stop();
    if (agent_ != nullptr) {
        agent_->Exit();
        // Cleared only by a controller that holds an agent. One whose Initialize was refused must
        // not release the claim of the controller that is in use.
        initialised = false;
    }
    // Discovery goes before the agent because its destructor may still call Stop, which uses the
    // agent.
    discovery_.reset();
    agent_.reset();
    return Leave("Finalize", kSuccess);
}

int Controller::StartSearchDevice(DiscoveryCallback callback, void* context)
{
    Enter("StartSearchDevice");
    if (discovery_ == nullptr)
        return kFailure;
    const int status = discovery_->Start(callback, context);
    if (status != kSuccess)
        return status;
    return Leave("StartSearchDevice", kSuccess);
}

int Controller::StopSearchDevice()
{
    Enter("StopSearchDevice");
    if (discovery_ == nullptr)
        return kFailure;
    discovery_->Stop();
    return Leave("StopSearchDevice", kSuccess);
}

// Closes the library handle before freeing the object. The result of Close is ignored, as the
// device goes away in either case.
void Controller::DestroyDevice(Device* device)
{
    device->Close();
    delete device;
}

int Controller::Open(const _ORVEL_DISCOVERYDEVICEINFO* record, std::int32_t connectionType,
                     Device** out)
{
    Enter("Open");
    if (agent_ == nullptr || discovery_ == nullptr || out == nullptr)
        return kFailure;
    if (record == nullptr || record->unitIdentifier == nullptr)
        return kInvalidArgument;
    // An identifier that the search has not recorded gives 0, which Device::Open refuses with
    // kFailure.
    const std::uint32_t deviceId = discovery_->FindDeviceId(*record->unitIdentifier);
    auto* device = new Device(agent_.get(), this);
    if (const int status = device->Open(deviceId); status != kSuccess) {
        // No handle was opened, so a plain delete is enough here.
        delete device;
        return status;
    }
    *out = device;
    // The connection type is checked only inside Connect, after the device is open, so a bad type
    // also takes the cleanup path below and leaves the caller's pointer null.
    const int status = Connect(device, connectionType);
    if (status != kSuccess) {
        DestroyDevice(device);
        *out = nullptr;
        return status;
    }
    // Close sends this value in its disconnect request; it changes only when an Open succeeds.
    connectionType_ = connectionType;
    return Leave("Open", kSuccess);
}

// Repeats the connect request until the instrument gives a definite word. ok_, ng_ and to_ end the
// loop at once, and so do a failed exchange and a malformed reply; a well-formed reply with
// another word means pause and ask again.
int Controller::Connect(Device* device, std::int32_t connectionType)
{
    const Bytes request = builder_.Connect(connectionType);
    if (request.empty())
        return kInvalidArgument;
    const std::uint64_t begun = platform::NowMs();
    for (;;) {
        Bytes reply;
        const int status =
            device->Exchange(request, kTimeoutSeconds, kTimeoutSeconds, kWordReplySize, reply);
        if (status != kSuccess)
            return status;
        std::string word;
        if (DecodeStatusWord(reply, Commands::kConnection, word) != kSuccess)
            return kFailure;
        if (word == ok_)
            return kSuccess;
        if (word == ng_)
            return kRefused;
        if (word == to_)
            return kNoAnswer;
        platform::SleepMs(kConnectRetryPauseMs);
        // Tested only between attempts, so a slow exchange can carry the total wait past
        // kConnectPatienceMs.
        if (platform::NowMs() - begun > kConnectPatienceMs)
            return kNoAnswer;
    }
}

int Controller::Close(Device* device)
{
    Enter("Close");
    if (device == nullptr)
        return kFailure;
    Bytes reply;
    const int exchanged = device->Exchange(builder_.Disconnect(connectionType_), kTimeoutSeconds,
                                           kTimeoutSeconds, kWordReplySize, reply);
    // The device is destroyed before the outcome is looked at, so each return below leaves the
    // handle released. A transport error is reported ahead of a bad reply.
    DestroyDevice(device);
    if (exchanged != kSuccess)
        return exchanged;
    std::string word;
    if (DecodeStatusWord(reply, Commands::kConnection, word) != kSuccess || word != ok_)
        return kFailure;
    return Leave("Close", kSuccess);
}

// Shared path of the commands answered by a single word. The expected 10 bytes are the 8-byte
// header and a 2-byte word. A transport error is returned unchanged, while a rejected frame or a
// word other than ok_ becomes kFailure.
int Controller::WordRequest(const char* name, Device* device, const Bytes& request,
                            const Command& command)
{
    Bytes reply;
    const int exchanged =
        device->Exchange(request, kTimeoutSeconds, kTimeoutSeconds, kWordReplySize, reply);
    if (exchanged != kSuccess)
        return exchanged;
    std::string word;
    const int decoded = DecodeStatusWord(reply, command, word);
    return Leave(name, decoded == kSuccess && word == ok_ ? kSuccess : kFailure);
}

int Controller::ExecuteCalibration(Device* device)
{
    Enter("ExecuteCalibration");
    if (device == nullptr)
        return kFailure;
    return WordRequest("ExecuteCalibration", device, builder_.Calibrate(), Commands::kCalibrate);
}

int Controller::ExecuteColorMeasurememt(Device* device)
{
    Enter("ExecuteColorMeasurememt");
    if (device == nullptr)
        return kFailure;
    return WordRequest("ExecuteColorMeasurememt", device, builder_.Measure(), Commands::kMeasure);
}

int Controller::NotifyColorMeasurementSuccessOrFailure(Device* device, std::int32_t success)
{
    Enter("NotifyColorMeasurementSuccessOrFailure");
    if (device == nullptr)
        return kFailure;
    const Bytes request = builder_.Notify(success);
    // An empty request is how the builder reports a refused argument; nothing has been sent yet.
    if (request.empty())
        return kInvalidArgument;
    return WordRequest("NotifyColorMeasurementSuccessOrFailure", device, request,
                       Commands::kNotify);
}

int Controller::SetColorMeasurementMode(Device* device, MeasurementModeSettings settings)
{
    Enter("SetColorMeasurementMode");
    if (device == nullptr)
        return kFailure;
    const Bytes request = builder_.SetMode(settings);
    if (request.empty())
        return kInvalidArgument;
    return WordRequest("SetColorMeasurementMode", device, request, Commands::kSetMode);
}

int Controller::GetStatus(Device* device, DeviceStatus* status)
{
    Enter("GetStatus");
    if (device == nullptr || status == nullptr)
        return kFailure;
    Bytes reply;
    const int exchanged = device->Exchange(builder_.GetStatus(), kTimeoutSeconds, kTimeoutSeconds,
                                           kStatusReplySize, reply);
    if (exchanged != kSuccess)
        return exchanged;
    return Leave("GetStatus", DecodeDeviceStatus(reply, *status));
}

// Works in two exchanges: the first asks how many bytes are stored, the second fetches them with
// exactly that reply size. On a failure before the allocation the caller's results and count are
// left untouched.
int Controller::GetColorMeasurememtResultFromCache(Device* device, ColorMeasurementResult** results,
                                                   std::uint32_t* count)
{
    Enter("GetColorMeasurememtResultFromCache");
    if (device == nullptr || results == nullptr || count == nullptr)
        return kFailure;
    Bytes reply;
    int status = device->Exchange(builder_.ResultSize(), kTimeoutSeconds, kTimeoutSeconds,
                                  kResultSizeReplySize, reply);
    if (status != kSuccess)
        return status;
    std::uint32_t stored = 0;
    std::uint64_t replySize = 0;
    if (DecodeResultSize(reply, stored, replySize) != kSuccess)
        return kFailure;
    // Only whole records within the limit are fetched: 288 bytes are two records and a reply of
    // 296 bytes, while 300 is refused. This also bounds the buffer that the second read allocates.
    // Zero passes here and is left to DecodeResultData.
    if (stored % kRecordSize != 0 || stored > kMaxStoredResultBytes)
        return kFailure;
    status = device->Exchange(builder_.ResultData(), kTimeoutSeconds, kTimeoutSeconds,
                              static_cast<std::size_t>(replySize), reply);
    if (status != kSuccess)
        return status;
    const std::uint32_t records = stored / kRecordSize;
    *count = records;
    *results = new ColorMeasurementResult[records]();
    // The array already belongs to the caller, even if decoding fails, and must go back through
    // ReleaseColorMeasurementResult.
    status = DecodeResultData(reply, *results, records);
    return Leave("GetColorMeasurememtResultFromCache", status);
}

int Controller::ReleaseColorMeasurementResult(ColorMeasurementResult* results)
{
    Enter("ReleaseColorMeasurementResult");
    // Matches the new[] that made the array; a null pointer is harmless here.
    delete[] results;
    return Leave("ReleaseColorMeasurementResult", kSuccess);
}

int Controller::RegisterCallback(EventCallback callback, void* userData)
{
    Enter("RegisterCallback");
    if (callback == nullptr)
        return kFailure;
    {
        // Callback and user data change together under the lock, so an event cannot pair a new
        // callback with old data. A second registration replaces the first.
        Common::ScopedLock hold(lock_);
        callback_ = callback;
        userData_ = userData;
    }
    return Leave("RegisterCallback", kSuccess);
}

int Controller::UnregisterCallback()
{
    Enter("UnregisterCallback");
    {
        Common::ScopedLock hold(lock_);
        callback_ = nullptr;
        userData_ = nullptr;
    }
    return Leave("UnregisterCallback", kSuccess);
}

void Controller::ExecuteEventCallback(std::uint8_t event)
{
    Enter("ExecuteEventCallback");
    {
        // The callback runs with the lock held, so an UnregisterCallback on another thread returns
        // only after a running callback has finished. Device also holds its own lock during this
        // call, so a slow callback delays the end of an exchange.
        Common::ScopedLock hold(lock_);
        if (callback_ != nullptr)
            callback_(userData_, event);
    }
    Leave("ExecuteEventCallback", kSuccess);
}

} // namespace ORVEL
