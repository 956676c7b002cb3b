#include "program/InitLine.h"

#include "corvid/Files.h"
#include "corvid/Integer.h"
#include "corvid/String.h"
#include "corvid/Text.h"

namespace {

// The first field in the user's code page. Every code page the programs run
// under writes "Init" in ASCII, so the usual line needs no conversion (which
// costs a locale and a converter set up from files on Linux). The conversion
// ends at a NUL, so a field holding one is never the name.
bool IsInitName(const std::string& field)
{
    return field == "Init" || (field.find('\0') == std::string::npos &&
                               corvid::String::FromLocal(field.c_str()).Wide() == L"Init");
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
        numbers[f - 1] = corvid::ToInt(corvid::String::FromEncoded(fields[f]).Wide());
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
    // Refused before anything touches the file system; an absent CID file is
    // an empty field.
    if (!corvid::IsPathField(params.workFolder) ||
        (!params.cidFilePath.empty() && !corvid::IsPathField(params.cidFilePath)))
        return std::nullopt;
    // The model 124 is measured as the model 142 in every respect.
    if (params.modelCode == 124)
        params.modelCode = 142;
    return params;
}
