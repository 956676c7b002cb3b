#include "program/InitLine.h"

#include "corvid/String.h"
#include "corvid/Text.h"

#include <climits>
#include <cwctype>
#include <stdexcept>

int ParseDecimal(const std::wstring& text)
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

namespace {

// The first field in the user's code page. Every code page the programs run
// under writes "Init" in ASCII, so the usual line needs no conversion (which
// costs a locale and a converter set up from files on Linux).
bool IsInitName(const std::string& field)
{
    return field == "Init" || corvid::String::FromLocal(field.c_str()).Wide() == L"Init";
}

} // namespace

std::optional<InitParams> ParseInitLine(const std::string& line)
{
    const std::vector<std::string> fields = corvid::Split(line, ',');
    if (fields.size() != 10 && fields.size() != 11)
        return std::nullopt;
    if (!IsInitName(fields[0]))
        return std::nullopt;
    int numbers[8];
    for (int f = 1; f <= 8; ++f)
        numbers[f - 1] = ParseDecimal(corvid::String::FromEncoded(fields[f]).Wide());
    InitParams params;
    params.instrumentType = numbers[0];
    params.chartNumber = numbers[1];
    params.chartParam3 = numbers[2];
    params.dataSetNumber = numbers[3];
    params.chartParam5 = numbers[4];
    params.modelCode = numbers[5];
    params.chartParam7 = numbers[6];
    params.chartParam8 = numbers[7];
    params.workFolder = corvid::String::FromEncoded(fields[9]).Wide();
    if (fields.size() == 11)
        params.cidFilePath = corvid::String::FromEncoded(fields[10]).Wide();
    if (params.dataSetNumber != 2)
        return std::nullopt;
    // The model 124 is measured as the model 142 in every respect.
    if (params.modelCode == 124)
        params.modelCode = 142;
    return params;
}
