/*
 * Creates an empty file and closes it again; an existing file is left as it was.
 */
#include "platform/NewFile.h"

#include <windows.h>

namespace platform {

NewFileResult CreateNewFile(const std::wstring& path)
{
    // CREATE_NEW tests and creates in one step, so no other process can slip a file in between.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileResult::Exists
                                                                           : NewFileResult::Failed;
    }
    CloseHandle(handle);
    return NewFileResult::Created;
}

} // namespace platform
