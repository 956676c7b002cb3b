// The COM library, loaded when a thread first asks for it: linking it by
// import would make every start of every program pay for loading it and the
// windowing libraries it brings under Wine, though only the RM-40 back-end
// needs it.
#include "platform/Com.h"

#include "platform/DynamicLibrary.h"

#include "SystemFolder_windows.h"

#include <objbase.h>

namespace platform {
namespace {

using CoInitializeExFunction = decltype(&::CoInitializeEx);

CoInitializeExFunction BindCoInitializeEx()
{
    // Kept until the process ends, never unloaded: every thread initialised
    // for COM calls into the library again when it ends.
    static DynamicLibrary& ole32 = *new DynamicLibrary(SystemLibraryPath(L"ole32.dll"));
    return ole32.Function<CoInitializeExFunction>("CoInitializeEx");
}

} // namespace

void InitializeComForThread()
{
    static const CoInitializeExFunction coInitializeEx = BindCoInitializeEx();
    // The answer does not matter: a thread already initialised, in whatever
    // model, can still use the library; without the library there is
    // nothing to initialise.
    if (coInitializeEx != nullptr)
        static_cast<void>(coInitializeEx(nullptr, COINIT_MULTITHREADED));
}

} // namespace platform
