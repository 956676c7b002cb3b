// Wide paths handed to the standard file streams.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// On Windows the wide path as it stands (opened through the wide API, shared
// for reading and writing by other processes); elsewhere its UTF-8 form.
std::filesystem::path NativePath(const std::wstring& path);

} // namespace platform
