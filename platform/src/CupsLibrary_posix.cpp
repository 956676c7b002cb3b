/*
 * Opens libcups on the first call and shares that one object.
 */
#include "CupsLibrary_posix.h"

namespace platform {

const DynamicLibrary& CupsLibrary()
{
    static const DynamicLibrary& library = *new DynamicLibrary(L"libcups.so.2");
    return library;
}

} // namespace platform
