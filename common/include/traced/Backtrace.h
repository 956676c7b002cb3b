// Exceptions that remember the call stack where they were raised.
#pragma once

#include <string>
#include <vector>

namespace traced {

class backtrace {
public:
    static constexpr std::size_t kMaxFrames = 32;

    // Captures the current stack, innermost frame first.
    backtrace();
    backtrace(const backtrace&) = default;
    backtrace& operator=(const backtrace&) = default;
    virtual ~backtrace() = default;

    const std::vector<void*>& frames() const { return frames_; }

private:
    std::vector<void*> frames_;
};

// "XXXXXXXX[: name +0xoff | : ???]"; empty for address 0.
std::string FormatFrame(const void* address);
// One frame line per address on standard error, then a flush; nothing for
// nullptr.
void PrintBacktrace(const backtrace* trace);

} // namespace traced
