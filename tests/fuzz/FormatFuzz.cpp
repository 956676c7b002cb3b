// The formatting helpers on arbitrary conversions: String::Format answers
// the text the narrow FormatString gives for the same format whenever every
// character argument is ASCII, and otherwise the whole text or nothing, at
// once; the number constructors agree with "%d" and "%u"; a date and time
// of any values stays within its buffer.
#include "corvid/DateTime.h"
#include "corvid/String.h"
#include "corvid/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Reads the fuzzer's bytes in order; past the end every read answers 0.
class Input {
public:
    // Keeps only the pointer, so the bytes must outlive this object.
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    // Built byte by byte, so a value cut off by the end of the input is completed with zeros. The
    // bytes are copied in the machine's own order, which makes the value of a given input depend
    // on its endianness.
    template <typename T> T Value()
    {
        T value{};
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& byte : bytes) {
            byte = Byte();
        }
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // The first byte chooses a length from 0 to most inclusive: with most = 40, a byte of 41 gives
    // 0 and 40 gives 40. If the input ends inside the text, the rest is filled with NULs.
    std::string Text(std::size_t most)
    {
        std::string text;
        const std::size_t length = Byte() % (most + 1);
        for (std::size_t i = 0; i < length; ++i) {
            text += static_cast<char>(Byte());
        }
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Tells which C type the argument must have when it is passed. PickConversion pairs it with the
// letters and FormatOne casts by it; the two must agree, since a variadic call with a mismatched
// type is undefined.
enum class Kind { Int, Unsigned, LongLong, Double, Char, WideChar, Text, WideText, Percent };

struct Conversion {
    Kind kind;
    std::string format; // "%" with flags, width, precision, length and letter
};

// Takes bytes for the flags, the width, the precision and the kind, in that order. A used-up input
// answers zeros and so yields plain "%d".
Conversion PickConversion(Input& in)
{
    static const char* const kFlags[] = {"", "-", "+", " ", "#", "0", "-0", "+ "};
    std::string format = "%";
    format += kFlags[in.Byte() % 8];
    // Widths and precisions stay small: the text is held in memory whole.
    if (in.Byte() % 2) {
        format += std::to_string(in.Byte() % 200);
    }
    // Remembered because the two character conversions below must not carry a precision.
    const bool precision = in.Byte() % 2;
    if (precision) {
        format += "." + std::to_string(in.Byte() % 200);
    }
    static const char kIntegers[] = "dixXou";
    static const char kFloats[] = "fFeEgGaA";
    switch (in.Byte() % 9) {
    case 0:
        // The first two letters, d and i, take a signed int; the next four, x, X, o and u, take an
        // unsigned one. The long long case draws from all six.
        return {Kind::Int, format + (kIntegers[in.Byte() % 2])};
    case 1:
        return {Kind::Unsigned, format + (kIntegers[2 + in.Byte() % 4])};
    case 2:
        return {Kind::LongLong, format + "ll" + kIntegers[in.Byte() % 6]};
    case 3:
        return {Kind::Double, format + kFloats[in.Byte() % 8]};
    case 4:
        // A precision has no defined meaning for "c", so a format that has one is dropped whole,
        // flags and width too: "%-5.3" becomes "%c".
        return {Kind::Char, (precision ? "%" : format) + "c"};
    case 5:
        return {Kind::WideChar, (precision ? "%" : format) + "lc"};
    case 6:
        return {Kind::Text, format + "s"};
    case 7:
        return {Kind::WideText, format + "ls"};
    default:
        // Flags, width and precision are left out here, because the complete conversion has to be
        // exactly "%%".
        return {Kind::Percent, "%%"};
    }
}

struct Argument {
    long long integer = 0;
    double real = 0;
    std::string text;
    std::wstring wide;
    bool ascii = true;
};

// Fills only the members that the kind uses. The ascii flag starts true and is cleared by
// character data of 0x80 or above, which makes the entry point use its looser check.
Argument PickArgument(Kind kind, Input& in)
{
    Argument a;
    switch (kind) {
    case Kind::Int:
    case Kind::Unsigned:
        a.integer = in.Value<std::int32_t>();
        break;
    case Kind::LongLong:
        a.integer = in.Value<long long>();
        break;
    case Kind::Double:
        a.real = in.Value<double>();
        break;
    case Kind::Char:
    case Kind::WideChar:
        a.integer = in.Byte();
        a.ascii = a.integer < 0x80;
        break;
    case Kind::Text:
    case Kind::WideText:
        a.text = in.Text(40);
        for (char c : a.text) {
            // Going through unsigned char keeps a byte such as 0xE9 at 0xE9 where char is signed,
            // instead of a negative value.
            const auto byte = static_cast<unsigned char>(c);
            a.ascii = a.ascii && byte < 0x80;
            a.wide += static_cast<wchar_t>(byte);
        }
        // Text arguments end at their first NUL, as a C string does.
        a.text = a.text.c_str();
        // Both forms are cut at the same place, as each wide character comes from one byte. The
        // ascii flag was judged on the bytes before the cut.
        a.wide = a.wide.c_str();
        break;
    case Kind::Percent:
        break;
    }
    return a;
}

// Converts char by char without decoding, which is right only for ASCII. The callers keep to that:
// the format is built from ASCII, and the narrow result is widened only when the argument is
// ASCII.
std::wstring Widen(const std::string& format)
{
    return std::wstring(format.begin(), format.end());
}

// The format with one argument of the conversion's type, both ways.
template <typename T>
void Both(const std::string& format, T narrowArg, T wideArg, std::string& narrow,
          std::wstring& wide)
{
    narrow = corvid::FormatString(format.c_str(), narrowArg);
    wide = corvid::String::Format(Widen(format).c_str(), wideArg).Wide();
}

// Casts the stored value back to the type the conversion letter expects. An Unsigned argument read
// as -1 is passed as 4294967295, for example.
void FormatOne(const Conversion& c, const Argument& a, const std::string& format,
               std::string& narrow, std::wstring& wide)
{
    switch (c.kind) {
    case Kind::Int:
        return Both(format, static_cast<int>(a.integer), static_cast<int>(a.integer), narrow, wide);
    case Kind::Unsigned:
        return Both(format, static_cast<unsigned>(a.integer), static_cast<unsigned>(a.integer),
                    narrow, wide);
    case Kind::LongLong:
        return Both(format, a.integer, a.integer, narrow, wide);
    case Kind::Double:
        return Both(format, a.real, a.real, narrow, wide);
    case Kind::Char:
        // A char is promoted to int in a variadic call, so int is what "%c" reads.
        return Both(format, static_cast<int>(a.integer), static_cast<int>(a.integer), narrow, wide);
    case Kind::WideChar:
        return Both(format, static_cast<wint_t>(a.integer), static_cast<wint_t>(a.integer), narrow,
                    wide);
    case Kind::Text:
        return Both(format, a.text.c_str(), a.text.c_str(), narrow, wide);
    case Kind::WideText:
        return Both(format, a.wide.c_str(), a.wide.c_str(), narrow, wide);
    case Kind::Percent:
        // "%%" consumes no argument; the surplus 0 is ignored.
        narrow = corvid::FormatString(format.c_str(), 0);
        wide = corvid::String::Format(Widen(format).c_str()).Wide();
        return;
    }
}

// Uses the same 32 bits as signed and as unsigned, so one input covers both constructors: all bits
// set must give "-1" and "4294967295".
void CheckNumberConstructors(Input& in)
{
    const auto value = in.Value<std::int32_t>();
    if (corvid::String(static_cast<int>(value)).Wide() !=
            corvid::String::Format(L"%d", static_cast<int>(value)).Wide() ||
        corvid::String(static_cast<unsigned>(value)).Wide() !=
            corvid::String::Format(L"%u", static_cast<unsigned>(value)).Wide()) {
        std::abort();
    }
}

void CheckDateTimeText(Input& in)
{
    // Braced initialisers are evaluated left to right, so the six fields take their values from
    // the input in a fixed order.
    corvid::DateTime when{in.Value<std::int32_t>(), in.Value<std::int32_t>(),
                          in.Value<std::int32_t>(), in.Value<std::int32_t>(),
                          in.Value<std::int32_t>(), in.Value<std::int32_t>()};
    if (when.Text().size() > 23) {
        std::abort();
    }
}

} // namespace

// The order of the reads decides what each input byte means: conversion, argument, surrounding
// text, then the number and the date. Changing it gives existing inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const Conversion conversion = PickConversion(in);
    const Argument argument = PickArgument(conversion.kind, in);
    // Plain text around the conversion, without "%" of its own.
    std::string before = in.Text(8);
    std::string after = in.Text(8);
    for (std::string* text : {&before, &after}) {
        for (char& c : *text) {
            // A "%" would start a conversion that has no argument, a NUL would end the format
            // early, and a byte of 0x80 or above would break the plain widening. Replacing them
            // keeps the length.
            c = (c == '%' || c == '\0' || static_cast<unsigned char>(c) >= 0x80) ? '_' : c;
        }
    }
    const std::string format = before + conversion.format + after;
    std::string narrow;
    std::wstring wide;
    FormatOne(conversion, argument, format, narrow, wide);
    // ASCII arguments demand equal texts. Otherwise an empty answer passes, and any other must
    // begin with the text before and end with the text after. The size is tested first so that the
    // subtraction cannot wrap: with "ab" before and "c" after, fewer than three characters already
    // fail.
    if (argument.ascii) {
        if (wide != Widen(narrow)) {
            std::abort();
        }
    } else if (!wide.empty() &&
               (wide.size() < before.size() + after.size() ||
                wide.compare(0, before.size(), Widen(before)) != 0 ||
                wide.compare(wide.size() - after.size(), after.size(), Widen(after)) != 0)) {
        // Whatever is answered is the whole text, never a part of it.
        std::abort();
    }
    CheckNumberConstructors(in);
    CheckDateTimeText(in);
    return 0;
}
