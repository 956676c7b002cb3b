#include "program/StandardInputLines.h"

#include "corvid/LineReader.h"
#include "platform/StandardInput.h"

bool StandardInputLines::ReadLine(std::string& line)
{
    if (!marked_) {
        platform::MarkStandardInputReader();
        marked_ = true;
    }
    return corvid::StandardInputLines().ReadLine(line);
}

bool StandardInputLines::Interrupt()
{
    return platform::InterruptStandardInputReads();
}
