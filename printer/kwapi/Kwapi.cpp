/*
 * Loads a printer's communication library, binds its entry points and forwards calls to them. Both
 * InitKwapi overloads end in BindAndInitialize, which fills entries_ from library_ and starts the
 * library through Initialize. From then on each operation passes its arguments unchanged to one
 * bound pointer, and a null pointer gives kMissingEntry instead of a crash. ReleaseKwapi and the
 * destructor undo this in a fixed order: KWRelease first, while its code is still mapped, then the
 * pointers, then the library.
 */
#include "kwapi/Kwapi.h"

#include "corvid/Log.h"
#include "corvid/Text.h"

namespace {

constexpr const char* kInitLabel = "CKwapi::InitKwapi";

// Calls the entry when it is bound, else answers kMissingEntry.
template <typename Fn, typename... Args> int CallEntry(Fn entry, Args... args)
{
    // The arguments are handed on as they came, so with an unbound entry the caller's buffers and
    // sizes stay untouched and only the result, -100, tells that nothing ran.
    return entry != nullptr ? entry(args...) : CKwapi::kMissingEntry;
}

} // namespace

bool KwapiEntries::Complete() const
{
    // One null pointer among the twelve makes this false; BindAndInitialize then reports failure
    // even when KWInitialize itself gave 0.
    return KWInitialize && KWRelease && KWGetDeviceID && KWGetAvailableChannel && KWOpenChannel &&
           KWCloseChannel && KWSetOption && KWGetOption && KWReceiveCancel && KWGetStatus &&
           KWSend && KWReceive;
}

CKwapi::CKwapi(platform::PrinterDrivers& drivers) : drivers_(drivers) {}

CKwapi::~CKwapi()
{
    // In a destructor a virtual call reaches this class's own Release, not an override in a
    // derived class. After an earlier ReleaseKwapi the entries are null, so KWRelease is not
    // called a second time.
    Release();
    Unload();
}

bool CKwapi::InitKwapi(const std::string& printerName)
{
    CORVID_LOG(kInitLabel, corvid::FormatString("Prepare %s", printerName.c_str()));
    // A loaded library is kept whatever printerName says; changing to another printer's library
    // takes a ReleaseKwapi first.
    if (library_.IsLoaded())
        return true;
    std::string path = GetLibraryPathFromDriverData(printerName);
    library_ = platform::DynamicLibrary::FromSystemPath(path);
    // The driver escape is asked only when the path from the driver's data file did not load. path
    // is overwritten here, so the failure logged below names the second attempt.
    if (!library_.IsLoaded()) {
        CORVID_LOG(kInitLabel, corvid::FormatString("Retry LoadLibrary %s", path.c_str()));
        path = GetLibraryPathFromEscape(printerName);
        library_ = platform::DynamicLibrary::FromSystemPath(path);
    }
    if (!library_.IsLoaded()) {
        CORVID_LOG(kInitLabel, corvid::FormatString("Failed LoadLibrary %s", path.c_str()));
        return false;
    }
    return BindAndInitialize();
}

bool CKwapi::InitKwapi()
{
    if (library_.IsLoaded())
        return true;
    library_ = platform::DynamicLibrary::FromSystemPath(kwapi::kDefaultLibraryName);
    if (!library_.IsLoaded()) {
        CORVID_LOG(kInitLabel,
                   corvid::FormatString("Failed LoadLibrary %s", kwapi::kDefaultLibraryName));
        return false;
    }
    return BindAndInitialize();
}

bool CKwapi::ReleaseKwapi()
{
    // The result is taken before Unload clears the pointer it comes through. Without a bound
    // KWRelease it is -100, so releasing an object that was never initialised gives false.
    const int released = Release();
    Unload();
    return released == 0;
}

// Every entry is stored even when missing: a missing one answers
// kMissingEntry and keeps the connection from opening, it raises nothing.
bool CKwapi::BindAndInitialize()
{
    entries_.KWInitialize = library_.Function<KWInitializeFn>(kwapi::kInitialize);
    entries_.KWRelease = library_.Function<KWReleaseFn>(kwapi::kRelease);
    entries_.KWGetDeviceID = library_.Function<KWGetDeviceIDFn>(kwapi::kGetDeviceID);
    entries_.KWGetAvailableChannel =
        library_.Function<KWGetAvailableChannelFn>(kwapi::kGetAvailableChannel);
    entries_.KWOpenChannel = library_.Function<KWOpenChannelFn>(kwapi::kOpenChannel);
    entries_.KWCloseChannel = library_.Function<KWCloseChannelFn>(kwapi::kCloseChannel);
    entries_.KWSetOption = library_.Function<KWSetOptionFn>(kwapi::kSetOption);
    entries_.KWGetOption = library_.Function<KWGetOptionFn>(kwapi::kGetOption);
    entries_.KWReceiveCancel = library_.Function<KWReceiveCancelFn>(kwapi::kReceiveCancel);
    entries_.KWGetStatus = library_.Function<KWGetStatusFn>(kwapi::kGetStatus);
    entries_.KWSend = library_.Function<KWSendFn>(kwapi::kSend);
    entries_.KWReceive = library_.Function<KWReceiveFn>(kwapi::kReceive);
    // Runs even when other entries are missing. A missing KWInitialize gives -100 here, which is
    // not 0, and so also ends in false.
    const int initialized = Initialize();
    return initialized == 0 && entries_.Complete();
}

void CKwapi::Unload()
{
    // The pointers lead into the library's code, so they are cleared before it is freed; a later
    // call then gets kMissingEntry rather than jumping into unmapped memory.
    entries_ = KwapiEntries{};
    library_.Release();
}

int CKwapi::Initialize()
{
    return CallEntry(entries_.KWInitialize);
}

int CKwapi::Release()
{
    return CallEntry(entries_.KWRelease);
}

int CKwapi::GetDeviceID(std::int32_t where, const char* printer, char* buffer, std::int32_t* size)
{
    return CallEntry(entries_.KWGetDeviceID, where, printer, buffer, size);
}

int CKwapi::GetAvailableChannel(std::int32_t where, const char* printer, void* list,
                                std::int32_t* size)
{
    return CallEntry(entries_.KWGetAvailableChannel, where, printer, list, size);
}

int CKwapi::OpenChannel(std::int32_t where, const char* printer, std::int32_t kind)
{
    return CallEntry(entries_.KWOpenChannel, where, printer, kind);
}

int CKwapi::CloseChannel(std::int32_t channel)
{
    return CallEntry(entries_.KWCloseChannel, channel);
}

int CKwapi::Send(std::int32_t channel, const unsigned char* data, std::int32_t count)
{
    return CallEntry(entries_.KWSend, channel, data, count);
}

int CKwapi::Receive(std::int32_t channel, unsigned char* buffer, std::int32_t* size,
                    std::int32_t wait)
{
    return CallEntry(entries_.KWReceive, channel, buffer, size, wait);
}

int CKwapi::ReceiveCancel(std::int32_t channel)
{
    return CallEntry(entries_.KWReceiveCancel, channel);
}

int CKwapi::GetStatus(std::int32_t channel, unsigned char* buffer, std::int32_t* size)
{
    return CallEntry(entries_.KWGetStatus, channel, buffer, size);
}

int CKwapi::SetOption(std::int32_t channel, std::int32_t option, std::int32_t value)
{
    return CallEntry(entries_.KWSetOption, channel, option, value);
}

int CKwapi::GetOption(std::int32_t channel, std::int32_t option, void* value, std::int32_t* size)
{
    return CallEntry(entries_.KWGetOption, channel, option, value, size);
}
