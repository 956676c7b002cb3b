/*
 * Converts wide text to and from the narrow forms used outside it. ToEncoded and FromEncoded go
 * through UTF-8 and escape or unescape it byte by byte. FromLocal and ToLocal use the user's code
 * page, first on the whole text and, only when that fails, piece by piece, so one bad character
 * does not spoil the rest. CopyTo builds on ToLocal.
 */
#include "corvid/String.h"

#include "corvid/Text.h"
#include "corvid/Utf8.h"
#include "platform/CodePage.h"
#include "platform/WideFormat.h"
#include "traced/Exceptions.h"

#include <cstdarg>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

namespace corvid {
namespace {

bool IsUnreserved(unsigned char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The hexadecimal number at the start of two characters; scanning stops at
// the first non-digit, and no digit at all gives 0.
unsigned char ScanHexPair(char first, char second)
{
    // The pair "41" gives 0x41, "4g" gives 4 and "g1" gives 0.
    int high = HexDigitValue(first);
    if (high < 0) {
        return 0;
    }
    int low = HexDigitValue(second);
    if (low < 0) {
        return static_cast<unsigned char>(high);
    }
    return static_cast<unsigned char>(high * 16 + low);
}

template <typename T> std::wstring DecimalText(T value)
{
    std::wostringstream out;
    out << value;
    return out.str();
}

} // namespace

// The text must not be null: the std::wstring constructor reads up to its NUL.
String::String(const wchar_t* text) : text_(text) {}

String::String(std::wstring text) : text_(std::move(text)) {}

String::String(int value) : text_(DecimalText(value)) {}

String::String(unsigned int value) : text_(DecimalText(value)) {}

String String::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::optional<std::wstring> text = platform::FormatWide(format, args);
    va_end(args);
    return text ? String(std::move(*text)) : String();
}

std::string String::ToEncoded() const
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : WideToUtf8(text_)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            break;
        }
        // A space is written as %20 and a plus sign as %2b, so FromEncoded, which reads "+" as a
        // space, restores both.
        if (IsUnreserved(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

String String::FromEncoded(const std::string& encoded)
{
    std::string bytes;
    bytes.reserve(encoded.size());
    std::size_t i = 0;
    while (i < encoded.size()) {
        char c = encoded[i];
        // A "%" without two characters after it stands for itself; the walk
        // goes on with what follows it.
        if (c == '%' && encoded.size() - i > 2) {
            bytes += static_cast<char>(ScanHexPair(encoded[i + 1], encoded[i + 2]));
            i += 3;
            continue;
        }
        bytes += c == '+' ? ' ' : c;
        ++i;
    }
    // UTF-8 is checked only after all escapes are decoded, because one character can span several
    // of them, as in %c3%a9.
    return String(Utf8ToWide(bytes));
}

String String::FromLocal(const char* text)
{
    std::string narrow(text);
    if (auto whole = platform::NarrowToWide(narrow, platform::CodePage::UserDefault)) {
        return String(std::move(*whole));
    }
    std::wstring out;
    out.reserve(narrow.size());
    // This fallback sees single bytes, so a two-byte character whose bytes do not convert alone
    // becomes two question marks.
    for (char c : narrow) {
        auto one = platform::NarrowToWide(std::string(1, c), platform::CodePage::UserDefault);
        if (one && !one->empty()) {
            out += *one;
        } else {
            out += L'?';
        }
    }
    return String(std::move(out));
}

std::string String::ToLocal() const
{
    if (auto whole = platform::WideToNarrow(text_, platform::CodePage::UserDefault)) {
        return std::move(*whole);
    }
    std::string out;
    out.reserve(text_.size());
    for (wchar_t c : text_) {
        // Where wchar_t has 16 bits, the halves of a surrogate pair are converted separately here.
        auto one = platform::WideToNarrow(std::wstring(1, c), platform::CodePage::UserDefault);
        out += one ? *one : std::string("?");
    }
    return out;
}

void String::CopyTo(char (&buffer)[65]) const
{
    std::string local = ToLocal();
    // The size is checked after conversion, since a character may take several bytes; 64 bytes and
    // the NUL just fit.
    if (local.size() > sizeof(buffer) - 1) {
        throw traced::out_of_range("Buffer size error.");
    }
    std::memcpy(buffer, local.c_str(), local.size() + 1);
}

} // namespace corvid
