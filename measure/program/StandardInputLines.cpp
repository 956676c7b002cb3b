/*
 * Passes each read to the common reader and keeps no state.
 */
#include "program/StandardInputLines.h"

#include "corvid/LineReader.h"

bool StandardInputLines::ReadLine(std::string& line)
{
    return corvid::StandardInputLines().ReadLine(line);
}
