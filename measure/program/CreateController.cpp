/*
 * Takes one line from the input, logs it and then parses it; a failed read returns before either.
 */
#include "program/CreateController.h"

#include "corvid/Log.h"
#include "corvid/Text.h"
#include "program/InitLine.h"

std::optional<InitParams> ReadInitLine(ILineSource& input)
{
    std::string line;
    if (!input.ReadLine(line))
        return std::nullopt;
    CORVID_LOG("CreateController", corvid::FormatString("Chromavane start: %s", line.c_str()));
    return ParseInitLine(line);
}
