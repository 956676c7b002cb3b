// The wide string used at every request and answer boundary and for paths.
#pragma once

#include <string>

namespace corvid {

class String {
public:
    String() = default;
    String(const wchar_t* text);
    String(std::wstring text);
    explicit String(int value);
    explicit String(unsigned int value);
    virtual ~String() = default;

    String(const String&) = default;
    String(String&&) noexcept = default;
    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;

    // printf-style wide formatting without a length limit; an empty text when
    // the format or an argument does not convert.
    static String Format(const wchar_t* format, ...);

    // Percent-encoded UTF-8 line field; stops at the first NUL.
    std::string ToEncoded() const;
    // Reverse of ToEncoded; "+" is a space. Raises std::range_error
    // "bad conversion" when the decoded bytes are not valid UTF-8.
    static String FromEncoded(const std::string& encoded);

    // User-default code page; characters that do not convert become "?".
    static String FromLocal(const char* text);
    std::string ToLocal() const;
    // ToLocal with its NUL into a 65-byte buffer; more than 64 bytes raises
    // traced::out_of_range "Buffer size error." and writes nothing.
    void CopyTo(char (&buffer)[65]) const;

    const std::wstring& Wide() const { return text_; }
    const wchar_t* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

    friend bool operator==(const String& a, const String& b) { return a.text_ == b.text_; }
    friend bool operator<(const String& a, const String& b) { return a.text_ < b.text_; }

private:
    std::wstring text_;
};

} // namespace corvid
