// Lines of standard input, read in raw blocks. A CR before the LF is dropped,
// as a text-mode line read does; a last line without a line end still counts.
#pragma once

#include "program/LineSource.h"

class StandardInputLines : public ILineSource {
public:
    bool ReadLine(std::string& line) override;

private:
    std::string pending_;
    bool ended_ = false;
};
