#include "RequestToken.h"

#include <climits>

namespace pressbridge {
namespace {

// The byte of the two characters after a "%", or -1 when they are not a
// whole hexadecimal number: two digits, or a sign and one digit ("%-1" is
// the low 8 bits of -1, 0xFF).
int EscapedByte(char first, char second)
{
    const int low = HexDigit(second);
    if (low < 0) {
        return -1;
    }
    if (first == '-') {
        return (-low) & 0xFF;
    }
    if (first == '+') {
        return low;
    }
    const int high = HexDigit(first);
    return high < 0 ? -1 : high * 16 + low;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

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

int ReadInteger(const std::string& field)
{
    std::size_t i = 0;
    while (i < field.size() && IsSpace(field[i])) {
        ++i;
    }
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value < INT_MIN ? INT_MIN : value);
}

} // namespace pressbridge
