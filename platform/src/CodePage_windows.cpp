/*
 * Converts text between a Windows code page and UTF-16, measuring the result with a first system
 * call and filling a string of that size with a second. Both calls must get the same page, flags
 * and input, or the measured size would not fit. The two strict conversions answer nullopt for
 * text that does not convert, while the third puts the page's default character in its place.
 * Empty text is answered early because the system calls return 0 for it, the same as for a
 * failure.
 */
#include "platform/CodePage.h"

#include <windows.h>

namespace platform {
namespace {

UINT CodePageOf(CodePage page)
{
    // CP_ACP is the system's page; any other value of page asks for the user's locale, falling
    // back to CP_ACP when the query fails.
    if (page == CodePage::SystemAnsi) {
        return CP_ACP;
    }
    DWORD value = 0;
    // LOCALE_RETURN_NUMBER stores a binary DWORD in place of digits, yet the buffer size still
    // counts wide characters: 4 / 2 = 2.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&value), sizeof(value) / sizeof(wchar_t)) == 0) {
        return CP_ACP;
    }
    return value;
}

} // namespace

std::optional<std::wstring> NarrowToWide(const std::string& text, CodePage page)
{
    if (text.empty()) {
        return std::wstring();
    }
    const UINT cp = CodePageOf(page);
    const int inSize = static_cast<int>(text.size());
    // The flag makes invalid bytes an error; without it they would be dropped or replaced
    // unnoticed. As the length is explicit, no terminator is counted.
    int size = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), inSize, nullptr, 0);
    if (size <= 0) {
        return std::nullopt;
    }
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(), inSize, out.data(), size);
    return out;
}

std::optional<std::string> WideToNarrow(const std::wstring& text, CodePage page)
{
    if (text.empty()) {
        return std::string();
    }
    const UINT cp = CodePageOf(page);
    const int inSize = static_cast<int>(text.size());
    // The UTF code pages refuse the default-character query; they convert
    // every character anyway.
    const bool utf = cp == CP_UTF8 || cp == CP_UTF7;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf ? nullptr : &usedDefault;
    // Without this flag a character could turn into a mere lookalike without usedDefault being
    // set. The UTF pages reject the flag, hence 0 for them.
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    int size =
        WideCharToMultiByte(cp, flags, text.data(), inSize, nullptr, 0, nullptr, usedDefaultOut);
    // The measuring call already sets usedDefault, so a character missing from the page is found
    // before anything is allocated.
    if (size <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(cp, flags, text.data(), inSize, out.data(), size, nullptr, usedDefaultOut);
    if (usedDefault) {
        return std::nullopt;
    }
    return out;
}

std::string WideToNarrowWithDefault(const std::wstring& text, CodePage page)
{
    if (text.empty()) {
        return std::string();
    }
    const UINT cp = CodePageOf(page);
    const int inSize = static_cast<int>(text.size());
    const DWORD flags = cp == CP_UTF8 || cp == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(cp, flags, text.data(), inSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return std::string();
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(cp, flags, text.data(), inSize, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace platform
