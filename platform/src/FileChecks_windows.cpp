/*
 * Tells whether a path names a plain file on disk by asking an opened handle, not by reading the
 * name, and creates a file only where none exists yet. Each function closes its handle before it
 * returns.
 */
#include "platform/FileChecks.h"

#include <windows.h>

namespace platform {

bool IsRegularFile(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    // No access asked: a device ("COM1") or a pipe is opened only to ask its
    // type, which neither blocks nor changes it.
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    // Backup semantics let a folder open too, so its attribute has to rule it out. The disk test
    // comes first: a device or pipe ends the chain there and is never asked for file information.
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(handle, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(handle);
    return regular;
}

NewFileResult CreateNewFile(const std::wstring& path)
{
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Read before any other system call can replace it.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileResult::Exists
                                                                           : NewFileResult::Failed;
    }
    CloseHandle(handle);
    return NewFileResult::Created;
}

} // namespace platform
