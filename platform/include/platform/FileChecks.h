// What a path names, asked without opening it for reading, and a file made
// only where none exists.
#pragma once

#include <string>

namespace platform {

// Whether the path (in the system code page) names a regular file: not a
// folder, a pipe or a device, none of which a print file can be. Nothing is
// opened for reading, so a pipe without a writer does not block.
bool IsRegularFile(const std::string& path);

enum class NewFileResult {
    Created, // an empty file of that name, made by this call
    Exists,  // something of that name is there already
    Failed,  // nothing was made for another reason (a missing folder, no rights)
};

// Makes an empty file where nothing of that name exists, in one step, so two
// processes never both take the same name.
NewFileResult CreateNewFile(const std::wstring& path);

} // namespace platform
