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
    // From another thread: makes the reading thread's read under way (and
    // every later one) answer false soon. True when the source tried, which
    // a read just being entered can miss: ask again while the reader has not
    // come out. False when this source cannot cut a read short.
    virtual bool Interrupt() { return false; }
};
