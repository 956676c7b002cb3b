// Where the request lines come from: standard input in the program, a script
// in tests.
#pragma once

#include <string>

class ILineSource {
public:
    virtual ~ILineSource() = default;
    // The next line without its line end; false at the end of the input or
    // on a read error.
    virtual bool ReadLine(std::string& line) = 0;
};
