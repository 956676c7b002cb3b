// An optional file that records every call the program makes and every
// event the library raises, one line each, so tests can read the order.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace xritesim {

class CallTrace {
public:
    // An empty path records nothing. The file is started afresh.
    void Open(const std::string& path);
    void Close() { file_.reset(); }
    void Line(const std::string& text);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // Through the C runtime: the library links no stream library.
    std::unique_ptr<std::FILE, Closer> file_;
};

} // namespace xritesim
