// Helpers of the print-data tests: scratch folders, files, request fields.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "TempFolder.h"
#include "printdata/RequestFields.h"

namespace printdata::test {

// A fresh folder, deleted with the object.
using ScratchFolder = corvid::test::TempFolder;

Fields MakeFields(std::initializer_list<const wchar_t*> texts);

// A folder the build names, as the running program sees it (under Wine the
// Linux file system is drive Z:).
std::wstring ProgramPath(const char* buildPath);

} // namespace printdata::test
