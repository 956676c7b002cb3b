/*
 * Captures the return addresses leading to the caller, then resolves single addresses to a
 * demangled name and offset through the dynamic linker. No preparation is needed between the two,
 * so the symbol engine always reports ready.
 */
#include "platform/StackTrace.h"

#include "Demangle.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <vector>

namespace platform {

__attribute__((noinline)) std::size_t CaptureStack(void** frames, std::size_t maxFrames)
{
    // The sanitizers' interceptor of backtrace() may add frames of its own
    // in front of ours; start at the entry that returns into our caller.
    void* intoCaller = __builtin_return_address(0);
    constexpr std::size_t kSpare = 8;
    // The spare entries make up for leading frames dropped below, so the caller can still get
    // maxFrames.
    std::vector<void*> raw(maxFrames + kSpare);
    int captured = ::backtrace(raw.data(), static_cast<int>(raw.size()));
    if (captured <= 0) {
        return 0;
    }
    auto count = static_cast<std::size_t>(captured);
    // Without a match, only this function's own frame is skipped. A match at index 2 drops entries
    // 0 and 1.
    std::size_t first = count > 1 ? 1 : 0;
    for (std::size_t i = 0; i < count && i < kSpare; ++i) {
        if (raw[i] == intoCaller) {
            first = i;
            break;
        }
    }
    std::size_t delivered = std::min(count - first, maxFrames);
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(first), delivered, frames);
    return delivered;
}

bool SymbolEngineReady()
{
    return true;
}

std::optional<SymbolInfo> ResolveSymbol(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr || info.dli_saddr == nullptr) {
        return std::nullopt;
    }
    // The offset is the distance from the symbol's start: 0x1010 in a symbol at 0x1000 gives 0x10.
    return SymbolInfo{detail::Demangle(info.dli_sname),
                      reinterpret_cast<std::uintptr_t>(address) -
                          reinterpret_cast<std::uintptr_t>(info.dli_saddr)};
}

} // namespace platform
