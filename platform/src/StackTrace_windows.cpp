#include "platform/StackTrace.h"

#include "Demangle.h"
#include "platform/CoffSymbolTable.h"
#include "platform/DynamicLibrary.h"

#include "SystemFolder_windows.h"

#include <windows.h>

#include <dbghelp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr DWORD kMaxNameLength = 2000;

// The debug-help library is single-threaded: one lock for loading and
// initialisation and every lookup.
std::mutex& SymbolLock()
{
    static std::mutex lock;
    return lock;
}

// The debug-help library, loaded when a trace is first resolved rather than
// bound by import: under Wine an import costs every start of the program the
// mapping of it and of the libraries it needs.
// Its functions, in the order they are looked up: X(member, export).
#define CORVID_DEBUG_HELP_FUNCTIONS(X)                                                             \
    X(getOptions, SymGetOptions)                                                                   \
    X(setOptions, SymSetOptions)                                                                   \
    X(initialize, SymInitialize)                                                                   \
    X(fromAddress, SymFromAddr)

struct DebugHelp {
    DebugHelp() : library(SystemLibraryPath(L"dbghelp.dll"))
    {
#define CORVID_DEBUG_HELP_BIND(member, name) member = library.Function<decltype(&::name)>(#name);
        CORVID_DEBUG_HELP_FUNCTIONS(CORVID_DEBUG_HELP_BIND)
#undef CORVID_DEBUG_HELP_BIND
    }

    bool Complete() const
    {
        bool complete = true;
// NOLINTNEXTLINE(bugprone-macro-parentheses): the arguments name members
#define CORVID_DEBUG_HELP_PRESENT(member, name) complete = complete && member != nullptr;
        CORVID_DEBUG_HELP_FUNCTIONS(CORVID_DEBUG_HELP_PRESENT)
#undef CORVID_DEBUG_HELP_PRESENT
        return complete;
    }

    DynamicLibrary library;
// NOLINTNEXTLINE(bugprone-macro-parentheses): the arguments name members
#define CORVID_DEBUG_HELP_MEMBER(member, name) decltype(&::name) member = nullptr;
    CORVID_DEBUG_HELP_FUNCTIONS(CORVID_DEBUG_HELP_MEMBER)
#undef CORVID_DEBUG_HELP_MEMBER
};

// Once loaded, the library stays until the process ends, as an imported one
// does: a trace may still be resolved from a static destructor.
union ResidentDebugHelp {
    ResidentDebugHelp() : help() {}
    ~ResidentDebugHelp() {}
    DebugHelp help;
};

// nullptr when the library or one of its functions is missing.
const DebugHelp* LoadDebugHelp()
{
    static const ResidentDebugHelp resident;
    return resident.help.Complete() ? &resident.help : nullptr;
}

bool InitialiseOnce()
{
    static const bool ready = [] {
        const DebugHelp* help = LoadDebugHelp();
        if (help == nullptr)
            return false;
        help->setOptions(help->getOptions() | SYMOPT_DEFERRED_LOADS);
        return help->initialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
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

namespace {

struct ModuleSymbols {
    std::uintptr_t base;
    CoffSymbolTable table;
};

// The COFF tables of the modules seen so far, read once each from disk.
const ModuleSymbols* SymbolsOfModuleAt(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
        return nullptr;
    }
    static std::map<HMODULE, ModuleSymbols> cache;
    auto found = cache.find(module);
    if (found == cache.end()) {
        std::vector<unsigned char> image;
        wchar_t path[MAX_PATH * 4];
        DWORD length = GetModuleFileNameW(module, path, sizeof(path) / sizeof(path[0]));
        if (length > 0 && length < sizeof(path) / sizeof(path[0])) {
            std::ifstream file(std::filesystem::path(std::wstring(path, length)), std::ios::binary);
            image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        found = cache
                    .emplace(module, ModuleSymbols{reinterpret_cast<std::uintptr_t>(module),
                                                   CoffSymbolTable::FromImage(image)})
                    .first;
    }
    return &found->second;
}

std::optional<SymbolInfo> FromDebugHelp(const void* address)
{
    std::vector<unsigned char> buffer(sizeof(SYMBOL_INFO) + kMaxNameLength);
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer.data());
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = kMaxNameLength;
    DWORD64 displacement = 0;
    if (!LoadDebugHelp()->fromAddress(GetCurrentProcess(), reinterpret_cast<DWORD64>(address),
                                      &displacement, symbol)) {
        return std::nullopt;
    }
    return SymbolInfo{detail::Demangle(symbol->Name), static_cast<std::uintptr_t>(displacement)};
}

} // namespace

std::optional<SymbolInfo> ResolveSymbol(const void* address)
{
    std::lock_guard<std::mutex> guard(SymbolLock());
    if (!InitialiseOnce()) {
        return std::nullopt;
    }
    // Modules that keep a COFF symbol table (ours) are answered from it, so
    // the symbol engine never parses their debug information; the rest
    // (system libraries) go to the engine.
    if (const ModuleSymbols* symbols = SymbolsOfModuleAt(address);
        symbols != nullptr && !symbols->table.empty()) {
        auto rva =
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) - symbols->base);
        auto hit = symbols->table.Lookup(rva);
        if (!hit) {
            return std::nullopt;
        }
        return SymbolInfo{std::move(hit->name), hit->offset};
    }
    return FromDebugHelp(address);
}

} // namespace platform
