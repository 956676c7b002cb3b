// Reader of settings files: "[section]" headers and "key=value" lines.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

namespace corvid {

class CIni {
public:
    CIni() = default;
    virtual ~CIni() = default;

    // Merges the file into the map; true whenever it returns (a missing file
    // adds nothing). A header without "]" raises traced::runtime_error
    // "ini file broken.".
    bool Load(const std::wstring& path);
    // The same from the bytes of a settings file already in memory.
    void LoadText(std::string_view text);
    // Standard string-to-int semantics on the stored text or the default's
    // decimal text; std::invalid_argument / std::out_of_range pass through.
    int GetInt(const std::wstring& section, const std::wstring& key, int defaultValue) const;
    // The value's bytes as the file holds them, or the default.
    std::string GetText(const std::wstring& section, const std::wstring& key,
                        const std::string& defaultValue) const;

private:
    void Read(std::istream& in);
    const std::wstring* Find(const std::wstring& section, const std::wstring& key) const;

    // The keys of one section. A named type keeps the qualified names of the
    // map's functions short: Wine's symbol engine crashes on names longer
    // than 2000 characters, which a map of maps of wide strings reaches.
    struct Section {
        std::map<std::wstring, std::wstring> values;
    };
    std::map<std::wstring, Section> sections_;
};

} // namespace corvid
