// Capture of the current thread's return addresses and their resolution to
// symbol names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Writes up to maxFrames return addresses of the calling thread, innermost
// first, starting with the return address into the caller of CaptureStack
// (its own frame is left out, so to a caller nothing appears skipped);
// answers how many were written.
std::size_t CaptureStack(void** frames, std::size_t maxFrames);

struct SymbolInfo {
    std::string name;
    std::uintptr_t offset; // address minus the symbol's start
};

// False when the symbol engine could not be initialised. Prepared once, on
// first use, thread-safe.
bool SymbolEngineReady();
// nullopt when the address has no symbol.
std::optional<SymbolInfo> ResolveSymbol(const void* address);

} // namespace platform
