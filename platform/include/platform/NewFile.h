// A file made only where none exists, so that a name is taken in one step.
#pragma once

#include <string>

namespace platform {

enum class NewFileResult {
    Created, // an empty file of that name, made by this call
    Exists,  // something of that name is there already
    Failed,  // nothing was made for another reason (a missing folder, no rights)
};

// Makes an empty file where nothing of that name exists, in one step, so two
// processes never both take the same name.
NewFileResult CreateNewFile(const std::wstring& path);

} // namespace platform
