// An optional file that records every call the program makes and every
// event the library raises, one line each, so tests can read the order.
#pragma once

#include <fstream>
#include <string>

namespace xritesim {

class CallTrace {
public:
    // An empty path records nothing. The file is started afresh.
    void Open(const std::string& path);
    void Close() { file_.close(); }
    void Line(const std::string& text);

private:
    std::ofstream file_;
};

} // namespace xritesim
