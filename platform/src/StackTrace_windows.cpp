#include "platform/StackTrace.h"

#include "Demangle.h"

#include <windows.h>

#include <dbghelp.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr DWORD kMaxNameLength = 2000;

// The debug-help library is single-threaded: one lock for initialisation
// and every lookup.
std::mutex& SymbolLock()
{
    static std::mutex lock;
    return lock;
}

bool InitialiseOnce()
{
    static const bool ready = [] {
        SymSetOptions(SymGetOptions() | SYMOPT_DEFERRED_LOADS);
        return SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
    }();
    return ready;
}

} // namespace

__attribute__((noinline)) std::size_t CaptureStack(void** frames, std::size_t maxFrames)
{
    // Whether the first entry is our own return address or our caller's
    // differs between Windows and Wine; start at the entry that returns into
    // our caller, wherever it is.
    std::vector<void*> raw(maxFrames + 2);
    USHORT count = RtlCaptureStackBackTrace(0, static_cast<DWORD>(raw.size()), raw.data(), nullptr);
    void* intoCaller = __builtin_return_address(0);
    std::size_t first = count > 1 ? 1 : 0;
    for (std::size_t i = 0; i < count && i < 3; ++i) {
        if (raw[i] == intoCaller) {
            first = i;
            break;
        }
    }
    std::size_t delivered = std::min<std::size_t>(count - first, maxFrames);
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(first), delivered, frames);
    return delivered;
}

bool SymbolEngineReady()
{
    std::lock_guard<std::mutex> guard(SymbolLock());
    return InitialiseOnce();
}

std::optional<SymbolInfo> ResolveSymbol(const void* address)
{
    std::lock_guard<std::mutex> guard(SymbolLock());
    if (!InitialiseOnce()) {
        return std::nullopt;
    }
    std::vector<unsigned char> buffer(sizeof(SYMBOL_INFO) + kMaxNameLength);
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer.data());
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = kMaxNameLength;
    DWORD64 displacement = 0;
    if (!SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(address), &displacement,
                     symbol)) {
        return std::nullopt;
    }
    return SymbolInfo{detail::Demangle(symbol->Name), static_cast<std::uintptr_t>(displacement)};
}

} // namespace platform
