// Path and whole-file helpers. None of them raises.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corvid {

// Folder of the running executable, without a trailing separator.
std::wstring GetModuleDirectory();
// Whether a decoded request field may name a file or folder: not empty (the
// root of the current drive is nobody's work folder) and without a NUL, at
// which every system call would end the path and so reach another file.
bool IsPathField(const std::wstring& field);
// The same for a field whose bytes reach the file system unconverted.
bool IsPathField(const std::string& field);
// folder + separator + name, whatever the folder ends with.
std::wstring PathCombine(const std::wstring& folder, const std::wstring& name);

bool ReadBinaryFile(const std::wstring& path, std::vector<unsigned char>& bytes);
// False unless every byte reached the file and it closed cleanly. The bytes
// are written under a temporary name in the file's folder and renamed into
// place when complete, so the path never names a file cut short; on failure
// the temporary file is removed and what stood under the path stays.
bool WriteBinaryFile(const std::wstring& path, const void* bytes, std::size_t count);
// The same by a path whose bytes reach the file system unconverted (the
// system code page on Windows), as a request gave them.
bool WriteBinaryFile(const std::string& path, const void* bytes, std::size_t count);

} // namespace corvid
