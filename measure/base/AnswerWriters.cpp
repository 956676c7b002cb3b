#include "base/AnswerWriters.h"

#include "corvid/Console.h"

std::string FormatResultLine(const corvid::String& name, int code,
                             std::initializer_list<corvid::String> values)
{
    std::string line = corvid::String(code).ToEncoded();
    line += ',';
    line += name.ToEncoded();
    for (const corvid::String& value : values) {
        line += ',';
        line += value.ToEncoded();
    }
    return line;
}

void WriteResult(const corvid::String& name, int code)
{
    corvid::Console::WriteLine(FormatResultLine(name, code, {}));
}

void WriteResultValue(const corvid::String& name, int code, int value)
{
    corvid::Console::WriteLine(FormatResultLine(name, code, {corvid::String(value)}));
}

void WriteResultPath(const corvid::String& path, const corvid::String& name, int code)
{
    corvid::Console::WriteLine(FormatResultLine(name, code, {path}));
}

void WriteResultValues(const corvid::String& name, int code, std::initializer_list<int> values)
{
    std::string line = FormatResultLine(name, code, {});
    for (int value : values) {
        line += ',';
        line += corvid::String(value).ToEncoded();
    }
    corvid::Console::WriteLine(line);
}
