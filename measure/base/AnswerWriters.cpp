/*
 * Builds each answer as one text with corvid::AnswerLine and prints it with a single console call,
 * any values following the code and the name.
 */
#include "base/AnswerWriters.h"

#include "corvid/AnswerLine.h"
#include "corvid/Console.h"

#include <vector>

void WriteResult(const corvid::String& name, int code)
{
    corvid::Console::WriteLine(corvid::AnswerLine(code, name));
}

void WriteResultValue(const corvid::String& name, int code, int value)
{
    corvid::Console::WriteLine(corvid::AnswerLine(code, name, {corvid::String(value)}));
}

void WriteResultPath(const corvid::String& path, const corvid::String& name, int code)
{
    corvid::Console::WriteLine(corvid::AnswerLine(code, name, {path}));
}

void WriteResultValues(const corvid::String& name, int code, std::initializer_list<int> values)
{
    // The values keep the order of the list; an empty list leaves just the code and the name.
    std::vector<corvid::String> texts;
    texts.reserve(values.size());
    for (int value : values)
        texts.emplace_back(value);
    corvid::Console::WriteLine(corvid::AnswerLine(code, name, texts));
}
