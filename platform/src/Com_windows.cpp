#include "platform/Com.h"

#include <objbase.h>

namespace platform {

void InitializeComForThread()
{
    // The answer does not matter: a thread already initialised, in whatever
    // model, can still use the library.
    static_cast<void>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

} // namespace platform
