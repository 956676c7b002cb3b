// Process-wide facts the operating system knows.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Full path of the running executable, empty on error. Grows its buffer from
// 260 characters while the answer fills it completely.
std::wstring ExecutablePath();
// "\" on Windows, "/" elsewhere.
wchar_t PathSeparator();

unsigned long ProcessId();
unsigned long ThreadId();

// Keeps the system and display awake while on (continuous execution state).
void KeepAwake(bool on);

// Deletes a file by wide path; false when it could not be deleted.
bool RemoveFile(const std::wstring& path);
// Gives the file "from" the name "to" in one step, replacing a file of that
// name; both in one folder. False when it could not be renamed.
bool RenameReplacing(const std::wstring& from, const std::wstring& to);
// The same by paths whose bytes the file system takes as they are (the
// system code page on Windows).
bool RemoveFile(const std::string& path);
bool RenameReplacing(const std::string& from, const std::string& to);

} // namespace platform
