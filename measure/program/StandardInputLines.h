// The request lines of standard input, framed by the common line reader.
#pragma once

#include "program/LineSource.h"

class StandardInputLines : public ILineSource {
public:
    bool ReadLine(std::string& line) override;
};
