// Reader of settings files: "[section]" headers and "key=value" lines.
#pragma once

#include <map>
#include <string>

namespace corvid {

class CIni {
public:
    CIni() = default;
    virtual ~CIni() = default;

    // Merges the file into the map; true whenever it returns (a missing file
    // adds nothing). A header without "]" raises traced::runtime_error
    // "ini file broken.".
    bool Load(const std::wstring& path);
    // Standard string-to-int semantics on the stored text or the default's
    // decimal text; std::invalid_argument / std::out_of_range pass through.
    int GetInt(const std::wstring& section, const std::wstring& key, int defaultValue) const;

private:
    std::map<std::wstring, std::map<std::wstring, std::wstring>> sections_;
};

} // namespace corvid
