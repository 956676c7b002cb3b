#include "platform/StandardInput.h"

#include <windows.h>

namespace platform {

long ReadStandardInput(char* buffer, std::size_t size)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr)
        return -1;
    DWORD got = 0;
    const DWORD wanted = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    if (!ReadFile(input, buffer, wanted, &got, nullptr))
        // The writer closing its end of a pipe is the end of the input.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<long>(got);
}

} // namespace platform
