// The call contract of the print-data library "Lumo1Library.dll": the records
// it reads and writes and the six exports, as both the program's adapter and
// our own build of the library see them.
//
// Threads. Sheetforge has one thread: it loads the library for a request,
// makes one module, calls into it and unloads it before it answers, all on
// that thread, holding no lock. The library never calls back, and every
// export blocks its caller until it is done. Each entry below says when it
// is called.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define LUMX_CALL __stdcall
#else
#define LUMX_CALL
#endif

extern "C" {

// Every export answers one of these; 0 is success.
typedef std::uint32_t Lumo1Status;
// What LUMX_CreateModule hands out; 0 never names a module.
typedef std::uintptr_t Lumo1Module;

#pragma pack(push, 1)
// A named value of the chart description: the name in ASCII, padded with NUL.
struct Lumo1NamedParameter {
    char name[8];
    unsigned char value;
};
#pragma pack(pop)

struct Lumo1ChartDescription {
    std::int32_t deviceKind;
    std::int32_t chartType;
    std::int32_t spectrometerKey;
    std::int32_t value5;
    std::int32_t mediaSize;
    std::uint32_t parameterCount;
    Lumo1NamedParameter** parameters;
    // NUL-terminated path of the spectrometer file.
    const wchar_t* spectrometerPath;
};

constexpr std::size_t kLumo1TextSlots = 9;
constexpr std::size_t kLumo1TextSlotSize = 65;

// Texts printed on the chart: NUL-terminated narrow texts in the user's code
// page, at most 64 bytes each.
struct Lumo1ChartTexts {
    char slots[kLumo1TextSlots][kLumo1TextSlotSize];
};

// Where LUMX_GeneratePrnBinary writes the printer data.
struct Lumo1OutputBuffer {
    std::uint32_t size;
    unsigned char* buffer;
};

// Once per request, after the library is loaded.
typedef Lumo1Status(LUMX_CALL* LumxCreateModuleFn)(const Lumo1ChartDescription* description,
                                                   std::int32_t* patchCount, Lumo1Module* module);
// Before the library is unloaded, on every path; its status is not used.
typedef Lumo1Status(LUMX_CALL* LumxDeleteModuleFn)(Lumo1Module module);
// The size of the printer data, asked before LUMX_GeneratePrnBinary.
typedef Lumo1Status(LUMX_CALL* LumxGetContainerSizeFn)(Lumo1Module module, std::uint32_t* size);
// Resolved, never called.
typedef Lumo1Status(LUMX_CALL* LumxGetVersionNumberFn)(std::uint32_t* version);
// Writes the whole printer data into the caller's buffer before it
// returns.
typedef Lumo1Status(LUMX_CALL* LumxGeneratePrnBinaryFn)(Lumo1Module module,
                                                        const Lumo1ChartTexts* texts,
                                                        std::int32_t* usedSize,
                                                        Lumo1OutputBuffer* output);
// For a GetDryingTime request, on a module of its own.
typedef Lumo1Status(LUMX_CALL* LumxGetDryingTimeFn)(Lumo1Module module, std::int32_t* dryingTime);

} // extern "C"

// The six exports, in the order they are bound: X(name), exported as
// "LUMX_<name>" with Lumx##name##Fn above as its type. The binding's table
// and its lookups come from this list.
#define LUMO1_EXPORTS(X)                                                                           \
    X(CreateModule)                                                                                \
    X(DeleteModule)                                                                                \
    X(GetContainerSize)                                                                            \
    X(GetVersionNumber)                                                                            \
    X(GeneratePrnBinary)                                                                           \
    X(GetDryingTime)

static_assert(sizeof(Lumo1NamedParameter) == 9);
static_assert(offsetof(Lumo1NamedParameter, value) == 8);
static_assert(sizeof(Lumo1ChartTexts) == 585);

#if defined(_WIN32) && !defined(_WIN64)
// The library is a 32-bit Windows one: its records are laid out for 4-byte
// pointers.
static_assert(sizeof(wchar_t) == 2, "the spectrometer path is UTF-16");
static_assert(sizeof(Lumo1ChartDescription) == 32);
static_assert(offsetof(Lumo1ChartDescription, deviceKind) == 0);
static_assert(offsetof(Lumo1ChartDescription, chartType) == 4);
static_assert(offsetof(Lumo1ChartDescription, spectrometerKey) == 8);
static_assert(offsetof(Lumo1ChartDescription, value5) == 12);
static_assert(offsetof(Lumo1ChartDescription, mediaSize) == 16);
static_assert(offsetof(Lumo1ChartDescription, parameterCount) == 20);
static_assert(offsetof(Lumo1ChartDescription, parameters) == 24);
static_assert(offsetof(Lumo1ChartDescription, spectrometerPath) == 28);
static_assert(sizeof(Lumo1OutputBuffer) == 8);
static_assert(offsetof(Lumo1OutputBuffer, buffer) == 4);
#endif
