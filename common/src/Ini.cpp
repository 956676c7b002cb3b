#include "corvid/Ini.h"

#include "corvid/Integer.h"

#include "corvid/FileStream.h"
#include "traced/Exceptions.h"

#include <sstream>
#include <stdexcept>

namespace corvid {
namespace {

// Settings lines are read into a buffer of 100 characters: 99 and the
// terminator.
constexpr std::size_t kMaxLineLength = 99;

// Reads one line without its LF or CR LF, each byte widened to the character
// of the same code (settings files hold plain ASCII). False at the end of the
// file and at a line too long for the buffer, which ends reading.
bool ReadLine(std::istream& in, std::wstring& line)
{
    using Traits = std::istream::traits_type;
    line.clear();
    bool gotAny = false;
    for (Traits::int_type c = in.get(); !Traits::eq_int_type(c, Traits::eof()); c = in.get()) {
        gotAny = true;
        if (c == '\n') {
            return true;
        }
        if (c == '\r' && in.peek() == '\n') {
            in.get();
            return true;
        }
        if (line.size() == kMaxLineLength) {
            return false;
        }
        line += static_cast<wchar_t>(static_cast<unsigned char>(Traits::to_char_type(c)));
    }
    return gotAny;
}

} // namespace

bool CIni::Load(const std::wstring& path)
{
    corvid::ifstream in(path, std::ios_base::in | std::ios_base::binary);
    if (in.is_open()) {
        Read(in);
    }
    return true;
}

void CIni::LoadText(std::string_view text)
{
    std::istringstream in(std::string(text), std::ios_base::in | std::ios_base::binary);
    Read(in);
}

void CIni::Read(std::istream& in)
{
    std::wstring line;
    std::wstring section;
    while (ReadLine(in, line)) {
        // The line is handled as the C string in the buffer: a NUL ends it.
        line.resize(line.find(L'\0') == std::wstring::npos ? line.size() : line.find(L'\0'));
        if (line.empty() || line[0] == L';' || line[0] == L'/') {
            continue;
        }
        if (line[0] == L'[') {
            std::size_t close = line.find(L']', 1);
            if (close == std::wstring::npos) {
                throw traced::runtime_error("ini file broken.");
            }
            section = line.substr(1, close - 1);
            sections_[section];
            continue;
        }
        std::size_t equals = line.find(L'=');
        if (equals != std::wstring::npos) {
            sections_[section].values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
}

const std::wstring* CIni::Find(const std::wstring& section, const std::wstring& key) const
{
    if (auto s = sections_.find(section); s != sections_.end()) {
        const auto& values = s->second.values;
        if (auto k = values.find(key); k != values.end()) {
            return &k->second;
        }
    }
    return nullptr;
}

int CIni::GetInt(const std::wstring& section, const std::wstring& key, int defaultValue) const
{
    const std::wstring* value = Find(section, key);
    return ToInt(value != nullptr ? *value : std::to_wstring(defaultValue));
}

std::string CIni::GetText(const std::wstring& section, const std::wstring& key,
                          const std::string& defaultValue) const
{
    const std::wstring* value = Find(section, key);
    if (value == nullptr) {
        return defaultValue;
    }
    // Each character holds one byte of the file.
    std::string bytes;
    for (wchar_t c : *value) {
        bytes += static_cast<char>(static_cast<unsigned char>(c));
    }
    return bytes;
}

} // namespace corvid
