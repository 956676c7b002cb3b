#include "RequestToken.h"

#include "corvid/Integer.h"
#include "corvid/Text.h"

#include <climits>
#include <stdexcept>

namespace pressbridge {
namespace {

// The byte of the two characters after a "%", or -1 when they are not a
// whole hexadecimal number: two digits, or a sign and one digit ("%-1" is
// the low 8 bits of -1, 0xFF).
int EscapedByte(char first, char second)
{
    const int low = corvid::HexDigitValue(second);
    if (low < 0) {
        return -1;
    }
    if (first == '-') {
        return (-low) & 0xFF;
    }
    if (first == '+') {
        return low;
    }
    const int high = corvid::HexDigitValue(first);
    return high < 0 ? -1 : high * 16 + low;
}

} // namespace

std::vector<std::string> SplitPieces(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    return pieces;
}

std::string PercentDecode(const std::string& piece)
{
    std::string out;
    out.reserve(piece.size());
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '+') {
            out += ' ';
            continue;
        }
        if (c == '%' && piece.size() - i > 2) {
            const int byte = EscapedByte(piece[i + 1], piece[i + 2]);
            if (byte >= 0) {
                out += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out.substr(0, out.find('\0'));
}

std::vector<std::string> SplitRequest(const std::string& token)
{
    std::vector<std::string> fields = SplitPieces(token, ",");
    for (auto& field : fields) {
        field = PercentDecode(field);
    }
    return fields;
}

// The common rule of reading an integer, with what the host's fields need
// of it: no digits read as 0, a number beyond the range as its nearest limit.
int ReadInteger(const std::string& field)
{
    std::wstring wide;
    for (char c : field) {
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    try {
        return corvid::ToInt(wide);
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        const std::size_t first = field.find_first_not_of(" \t\n\r\v\f");
        return first != std::string::npos && field[first] == '-' ? INT_MIN : INT_MAX;
    }
}

} // namespace pressbridge
