/*
 * Parses a decimal int as std::stoi does: white space, an optional sign, then digits up to the
 * first other character, so " -12px" gives -12.
 */
#include "corvid/Integer.h"

#include <climits>
#include <cwctype>
#include <stdexcept>

namespace corvid {

int ToInt(const std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    const std::size_t digitsStart = i;
    long long value = 0;
    bool outOfRange = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // One past INT_MAX is still let through because it is the magnitude of INT_MIN; without a
        // minus sign the last check rejects it. Clamping keeps value within long long however many
        // digits follow.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            outOfRange = true;
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (i == digitsStart)
        throw std::invalid_argument("invalid stoi argument");
    if (negative)
        value = -value;
    if (outOfRange || value > INT_MAX || value < INT_MIN)
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int>(value);
}

} // namespace corvid
