// The user's locale codeset stands for both Windows code pages.
#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform {
namespace {

// The locale and the converter are released on every path, also when
// copying their answers fails.
struct LocaleRelease {
    // Receives the raw handle: locale_t and iconv_t are pointer types here, so unique_ptr stores
    // what each one points to.
    void operator()(std::remove_pointer_t<locale_t>* locale) const { freelocale(locale); }
};
struct ConverterRelease {
    void operator()(std::remove_pointer_t<iconv_t>* converter) const { iconv_close(converter); }
};

std::string LocaleCodeset()
{
    // The empty name takes the character set from the user's environment without touching the
    // process's own locale, so no earlier setlocale call is needed.
    std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleRelease> user(
        newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr)));
    if (!user) {
        return "ANSI_X3.4-1968";
    }
    // The returned text may belong to the locale, so it is copied into the string before
    // freelocale runs at the end of the function.
    std::string codeset = nl_langinfo_l(CODESET, user.get());
    return codeset.empty() ? "ANSI_X3.4-1968" : codeset;
}

const std::string& Codeset()
{
    // Asked once and kept: a later change of the environment goes unnoticed, and the c_str()
    // pointers handed to Convert stay valid.
    static const std::string codeset = LocaleCodeset();
    return codeset;
}

// One whole conversion; nullopt on any invalid or unconvertible input.
std::optional<std::vector<char>> Convert(const char* to, const char* from, const char* input,
                                         std::size_t inputSize)
{
    // Four bytes per input byte cover a one-byte character that becomes a four-byte wchar_t; the
    // extra 16 also give empty input a real buffer. If the room still ran out, iconv would return
    // -1 and the conversion would fail.
    std::vector<char> output(inputSize * 4 + 16);
    iconv_t opened = iconv_open(to, from);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's value on failure.
    if (opened == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::unique_ptr<std::remove_pointer_t<iconv_t>, ConverterRelease> converter(opened);
    char* in = const_cast<char*>(input);
    std::size_t inLeft = inputSize;
    char* out = output.data();
    std::size_t outLeft = output.size();
    std::size_t result = iconv(converter.get(), &in, &inLeft, &out, &outLeft);
    if (result == static_cast<std::size_t>(-1) || result > 0 || inLeft != 0) {
        // A positive count means characters were replaced: not a clean
        // conversion either.
        return std::nullopt;
    }
    // iconv counts outLeft down as it writes. "abc" to four-byte wide text starts with 28 bytes,
    // leaves 16 and keeps 12.
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace

std::optional<std::wstring> NarrowToWide(const std::string& text, CodePage /*page*/)
{
    auto bytes = Convert("WCHAR_T", Codeset().c_str(), text.data(), text.size());
    if (!bytes) {
        return std::nullopt;
    }
    // Convert counts bytes, so 12 bytes make 3 characters where wchar_t has four.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes->data()),
                        bytes->size() / sizeof(wchar_t));
}

std::optional<std::string> WideToNarrow(const std::wstring& text, CodePage /*page*/)
{
    auto bytes = Convert(Codeset().c_str(), "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                         text.size() * sizeof(wchar_t));
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes->data(), bytes->size());
}

std::string WideToNarrowWithDefault(const std::wstring& text, CodePage page)
{
    std::string out;
    for (wchar_t c : text) {
        // Converting one character at a time confines a failure to that character: the others
        // survive and it alone becomes "?". Each round opens a converter of its own, so long text
        // is slow.
        auto narrow = WideToNarrow(std::wstring(1, c), page);
        out += narrow ? *narrow : std::string("?");
    }
    return out;
}

} // namespace platform
