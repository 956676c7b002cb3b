#include "platform/StackTrace.h"

#include "Demangle.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <vector>

namespace platform {

__attribute__((noinline)) std::size_t CaptureStack(void** frames, std::size_t maxFrames)
{
    // One more than asked, because the first entry is this function's own.
    std::vector<void*> raw(maxFrames + 1);
    int count = ::backtrace(raw.data(), static_cast<int>(raw.size()));
    if (count <= 1) {
        return 0;
    }
    std::size_t delivered = std::min(static_cast<std::size_t>(count - 1), maxFrames);
    std::copy_n(raw.begin() + 1, delivered, frames);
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
    return SymbolInfo{detail::Demangle(info.dli_sname),
                      reinterpret_cast<std::uintptr_t>(address) -
                          reinterpret_cast<std::uintptr_t>(info.dli_saddr)};
}

} // namespace platform
