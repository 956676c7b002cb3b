#include "traced/Backtrace.h"

#include "platform/StackTrace.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <iostream>

namespace traced {

// Kept out of line so that the first captured frame lies in this
// constructor.
__attribute__((noinline)) backtrace::backtrace()
{
    frames_.resize(kMaxFrames);
    frames_.resize(platform::CaptureStack(frames_.data(), kMaxFrames));
    frames_.shrink_to_fit();
}

std::string FormatFrame(const void* address)
{
    if (address == nullptr) {
        return std::string();
    }
    char text[64];
    // Eight digits at least: the "%p" form of a 32-bit program; a 64-bit one
    // shows all of its digits.
    std::snprintf(text, sizeof(text), "%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(address));
    std::string line = text;
    if (!platform::SymbolEngineReady()) {
        return line;
    }
    auto symbol = platform::ResolveSymbol(address);
    if (!symbol) {
        return line + ": ???";
    }
    std::snprintf(text, sizeof(text), " +0x%" PRIxPTR, symbol->offset);
    return line + ": " + symbol->name + text;
}

void PrintBacktrace(const backtrace* trace)
{
    if (trace == nullptr) {
        return;
    }
    for (void* address : trace->frames()) {
        std::string line = FormatFrame(address);
        if (!line.empty()) {
            std::cerr << line << '\n';
        }
    }
    std::cerr.flush();
}

} // namespace traced
