#include "platform/StandardInput.h"

#include <atomic>
#include <windows.h>

namespace platform {

namespace {

std::atomic<bool> gInterrupted{false};
// The marked reader's thread, duplicated for CancelSynchronousIo; never
// closed (it lives as long as the process may interrupt it).
std::atomic<HANDLE> gReader{nullptr};

} // namespace

long ReadStandardInput(char* buffer, std::size_t size)
{
    if (gInterrupted.load())
        return -1;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr)
        return -1;
    DWORD got = 0;
    const DWORD wanted = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    if (!ReadFile(input, buffer, wanted, &got, nullptr))
        // The writer closing its end of a pipe is the end of the input.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return gInterrupted.load() ? -1 : static_cast<long>(got);
}

void MarkStandardInputReader()
{
    HANDLE thread = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0,
                        FALSE, DUPLICATE_SAME_ACCESS))
        gReader.store(thread);
}

bool InterruptStandardInputReads()
{
    const HANDLE reader = gReader.load();
    if (reader == nullptr)
        return false;
    gInterrupted.store(true);
    // Fails with ERROR_NOT_FOUND when no read is under way yet, and under
    // Wine for a read of a pipe: the caller asks again, then gives up.
    CancelSynchronousIo(reader);
    return true;
}

} // namespace platform
