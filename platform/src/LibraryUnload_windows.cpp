// Linked into every library of ours that a program loads and unloads again
// (the stand-ins), as that library's entry point.
//
// The libraries carry the statically linked runtime, and that runtime does
// not expect its module to leave a process that goes on running:
//  - the threads library (winpthreads) takes a thread-local-storage slot with
//    TlsAlloc for its per-thread records the first time any code asks for the
//    current thread (a pthread_once in the start-up code of exceptions and
//    emulated thread-local variables already does) and never frees it. A
//    process has 1,088 slots; once they are used up, the library's start-up
//    aborts the whole process.
//  - the record it made for the calling thread (with a duplicated thread
//    handle) and the emulated thread-local variables hanging off it are freed
//    only when that thread ends, which the program's threads do not.
//  - the C++ runtime's emergency pool for exceptions (some 19 KB) is never
//    freed.
// So the entry point below lets the runtime run as usual and, when the
// library is unloaded while the process goes on (FreeLibrary, or a start-up
// that failed), ends the calling thread's records as a thread end would,
// frees the pool and every slot the runtime allocated and left allocated.
// The slots are known because the runtime's TlsAlloc and TlsFree imports are
// routed through this file. Threads other than the unloading one keep a small
// record each; our libraries are loaded, used and unloaded on one thread.

#include <windows.h>

// The runtime's own names, declared as it defines them.
// NOLINTBEGIN(bugprone-reserved-identifier)
namespace __gnu_cxx {
void __freeres();
}

extern "C" {
BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);
// The threads library's thread-local-storage callback; absent from a library
// that does not link it.
extern PIMAGE_TLS_CALLBACK __xl_f __attribute__((weak));
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

constexpr int kMaxSlots = 8;
DWORD g_slots[kMaxSlots];
int g_slotCount = 0;
bool g_released = false;

// A kernel32 export as the function type it has; through void (*)(), the
// one pointer type every function pointer converts to without a warning.
template <typename Function> Function Kernel32Function(const char* name)
{
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

BOOL RealTlsFree(DWORD slot)
{
    using TlsFreeFunction = BOOL(WINAPI*)(DWORD);
    return Kernel32Function<TlsFreeFunction>("TlsFree")(slot);
}

DWORD WINAPI TrackedTlsAlloc()
{
    using TlsAllocFunction = DWORD(WINAPI*)();
    const DWORD slot = Kernel32Function<TlsAllocFunction>("TlsAlloc")();
    if (slot != TLS_OUT_OF_INDEXES && g_slotCount < kMaxSlots)
        g_slots[g_slotCount++] = slot;
    return slot;
}

BOOL WINAPI TrackedTlsFree(DWORD slot)
{
    for (int i = 0; i < g_slotCount; ++i) {
        if (g_slots[i] == slot) {
            g_slots[i] = g_slots[--g_slotCount];
            break;
        }
    }
    return RealTlsFree(slot);
}

void ReleaseRuntime(HANDLE module)
{
    if (g_released)
        return;
    g_released = true;
    if (&__xl_f != nullptr && __xl_f != nullptr) {
        __xl_f(module, DLL_THREAD_DETACH, nullptr);
        // Frees the records the thread end just gave back for reuse.
        __xl_f(module, DLL_PROCESS_DETACH, nullptr);
    }
    __gnu_cxx::__freeres();
    while (g_slotCount > 0)
        RealTlsFree(g_slots[--g_slotCount]);
}

} // namespace

extern "C" {

// What the runtime's code calls for TlsAlloc and TlsFree: the import slots
// the linker would otherwise take from the system's import library.
using TlsAllocImport = DWORD(WINAPI*)();
using TlsFreeImport = BOOL(WINAPI*)(DWORD);
TlsAllocImport corvidTlsAllocImport __asm__("__imp__TlsAlloc@0") = &TrackedTlsAlloc;
TlsFreeImport corvidTlsFreeImport __asm__("__imp__TlsFree@4") = &TrackedTlsFree;

BOOL WINAPI CorvidLibraryEntry(HANDLE module, DWORD reason, LPVOID reserved)
{
    const BOOL result = DllMainCRTStartup(module, reason, reserved);
    const bool unloaded = reason == DLL_PROCESS_DETACH && reserved == nullptr;
    const bool startFailed = reason == DLL_PROCESS_ATTACH && !result;
    // At the end of the process nothing needs giving back.
    if (unloaded || startFailed)
        ReleaseRuntime(module);
    return result;
}
}
