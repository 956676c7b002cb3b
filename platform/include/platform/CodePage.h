// Conversions between wide text and the narrow code pages of the system.
// On Windows: the user-default and the system ANSI code pages. Elsewhere both
// mean the codeset of the user's locale.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class CodePage { UserDefault, SystemAnsi };

// Whole-text conversions: nullopt when any part does not convert.
std::optional<std::wstring> NarrowToWide(const std::string& text, CodePage page);
std::optional<std::string> WideToNarrow(const std::wstring& text, CodePage page);
// Every character converts: one without a mapping becomes the code page's
// default character ("?" where the system names none).
std::string WideToNarrowWithDefault(const std::wstring& text, CodePage page);

} // namespace platform
