#include "kwapi/Kwapi.h"

#include "corvid/Log.h"
#include "corvid/Text.h"

#include <type_traits>

namespace {

constexpr const char* kInitLabel = "CKwapi::InitKwapi";

// An entry to call with the export's arguments: it answers the entry's
// result when it is bound, else kMissingEntry.
template <typename Fn> struct EntryCall {
    Fn entry;

    template <typename... Args> int operator()(Args... args) const
    {
        return entry != nullptr ? entry(args...) : CKwapi::kMissingEntry;
    }
};

template <typename Fn> EntryCall<Fn> Entry(Fn entry)
{
    return EntryCall<Fn>{entry};
}

// The list's parameters are the export's own: a list that drifted from the
// contract's types does not build.
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name members, types and argument lists,
// which parentheses would break.
#define CORVID_KWAPI_SAME_TYPE(name, operation, parameters, arguments)                             \
    static_assert(std::is_same_v<name##Fn, std::int32_t(KWAPI_CALL*) parameters>);
KWAPI_EXPORTS(CORVID_KWAPI_SAME_TYPE)
#undef CORVID_KWAPI_SAME_TYPE
// NOLINTEND(bugprone-macro-parentheses)

} // namespace

bool KwapiEntries::Complete() const
{
    bool complete = true;
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name members, types and argument lists,
// which parentheses would break.
#define CORVID_KWAPI_PRESENT(name, operation, parameters, arguments)                               \
    complete = complete && name != nullptr;
    KWAPI_EXPORTS(CORVID_KWAPI_PRESENT)
#undef CORVID_KWAPI_PRESENT
    // NOLINTEND(bugprone-macro-parentheses)
    return complete;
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
#define CORVID_KWAPI_BIND(name, operation, parameters, arguments)                                  \
    entries_.name = library_.Function<name##Fn>(#name);
    KWAPI_EXPORTS(CORVID_KWAPI_BIND)
#undef CORVID_KWAPI_BIND
    const int initialized = Initialize();
    return initialized == 0 && entries_.Complete();
}

void CKwapi::Unload()
{
    entries_ = KwapiEntries{};
    library_.Release();
}

// Each operation calls its entry, or answers kMissingEntry when it is not
// bound.
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name members, types and argument lists,
// which parentheses would break.
#define CORVID_KWAPI_CALL(name, operation, parameters, arguments)                                  \
    int CKwapi::operation parameters                                                               \
    {                                                                                              \
        return Entry(entries_.name) arguments;                                                     \
    }
KWAPI_EXPORTS(CORVID_KWAPI_CALL)
#undef CORVID_KWAPI_CALL
// NOLINTEND(bugprone-macro-parentheses)
