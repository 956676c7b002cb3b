// The request lines of standard input, framed by the common line reader.
#pragma once

#include "program/LineSource.h"

class StandardInputLines : public ILineSource {
public:
    // The first read marks its thread as the reader that Interrupt wakes.
    bool ReadLine(std::string& line) override;
    // Where the system can cut a blocked read short (not under Wine).
    bool Interrupt() override;

private:
    bool marked_ = false; // by the reading thread alone
};
