// Call contract of the chart library "Tesk1Library.dll": the types, record
// layouts, export names and function pointer types that the adapter and any
// library in its place agree on. Plain C layouts only; every 32-bit field is
// a std::int32_t, and pointers are 32 bits wide in the 32-bit Windows build
// whose layouts the asserts below pin down.
//
// Threads. The library has no thread of its own and never calls back: every
// export runs to its end on the caller's thread and waits on nothing of the
// caller's, so the caller may hold any lock of its own across it. It is
// called on one thread at a time, never on two at once. Chromavane makes
// the module and reads the chart on the request thread; it rates lines and
// builds the CID on whichever thread books a line (an X-Rite library's
// event thread or a back-end's worker), always under the controller's state
// lock, which keeps those calls one at a time. Pressbridge has one thread.
// Each entry below says where it is called and what lock its caller holds.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define TESK1_CALL __stdcall
#else
#define TESK1_CALL
#endif

namespace tesk1 {

// Every export answers a status; 0 is success, anything else is a library
// error code.
using Status = std::int32_t;
using ModuleHandle = std::uint32_t;

// Samples of one spectrum (380 nm to 730 nm in steps of 10 nm).
constexpr std::int32_t kSpectrumSamples = 36;
// The mode argument of TSKG_ValidateMeasureResult.
constexpr std::int32_t kValidateMode = 2;

// Handed to TSKG_CreateModule; twelve 32-bit fields.
struct ModuleParams {
    std::int32_t chartNumber;
    std::int32_t instrumentType;
    std::int32_t chartParam5;
    std::int32_t chartParam3;
    std::int32_t modelCode;
    std::int32_t dataSetNumber;
    std::int32_t constantOne;   // always 1
    std::int32_t constantThree; // always 3
    std::int32_t chartParam7;   // 0 unless a CID file was given
    const wchar_t* dataFolder;  // <program folder>/Spectrometer/<data set>
    const wchar_t* programFolder;
    std::int32_t chartParam8;
};

// One patch of the chart, filled by TSKG_GetChartInformation.
struct PatchEntry {
    std::int32_t page;       // 1-based
    std::int32_t line;       // 0-based, on its page
    std::int32_t position;   // 0-based, counted across all pages
    std::int32_t reserved1;  // not used by the caller
    std::int32_t colourCode; // the low byte is used
    std::int32_t reserved2;  // not used by the caller
};

struct ChartInformation {
    std::int32_t count;
    PatchEntry** entries; // count pointers
};

// One measured patch.
struct MeasureDescriptor {
    std::int32_t line;
    std::int32_t patch;
    const float* spectrum; // kSpectrumSamples values
};

struct ParameterBlock {
    std::int32_t first; // kSpectrumSamples for a line check; the third container value for a CID
    std::int32_t count; // descriptors of the line; the chart's patch count for a CID
    const MeasureDescriptor* const* descriptors;
    const float* gains;   // three values
    const float* offsets; // three values
};

struct ByteBuffer {
    std::uint32_t size;
    std::uint8_t* bytes;
};

// Date of a CID: local year (four digits), month, day, hour, minute, second.
struct CidDate {
    std::int32_t values[6];
};

// Filled by TSKG_GetCidHeader. Callers rely on the date only; the rest is
// what this library's CID format carries.
struct CidHeader {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t chartNumber;
    std::int32_t modelCode;
    std::int32_t patchCount;
    std::int32_t reserved[7];
};

// Request thread, while the controller is built; no lock held.
using CreateModuleFn = Status(TESK1_CALL*)(const ModuleParams* params, ModuleHandle* module);
// The thread that destroys the adapter (the request thread), after the
// controller has stopped every thread that books lines; no lock held.
using DeleteModuleFn = Status(TESK1_CALL*)(ModuleHandle module);
// Request thread while the controller is built (no lock held), and the
// booking thread just before a CID is built (state lock held).
using GetContainerSizeFn = Status(TESK1_CALL*)(ModuleHandle module, std::int32_t* cidSize,
                                               std::int32_t* patchCount, std::int32_t* third);
// Resolved, never called.
using GetVersionNumberFn = Status(TESK1_CALL*)();
// Pressbridge's one thread, with module 0: no module is made for it.
using GetCidHeaderFn = Status(TESK1_CALL*)(ModuleHandle module, const ByteBuffer* cid,
                                           CidHeader* header);
// Request thread, once, while the controller is built; no lock held.
using GetChartInformationFn = Status(TESK1_CALL*)(ModuleHandle module, ChartInformation* info);
// The booking thread of the line that completes the chart, under the
// controller's state lock.
using GenerateCidBinaryFn = Status(TESK1_CALL*)(ModuleHandle module, const CidDate* date,
                                                const ParameterBlock* block, ByteBuffer* cid);
// The booking thread of every line (an X-Rite library's event thread or a
// back-end's worker), under the controller's state lock.
using ValidateMeasureResultFn = Status(TESK1_CALL*)(ModuleHandle module, std::int32_t mode,
                                                    const ParameterBlock* block,
                                                    std::int32_t* verdict);

// The eight exports, in the order they are bound: X(name), exported as
// "TSKG_<name>" with name##Fn above as its type. The export names
// (kCreateModule = "TSKG_CreateModule", ...), the binding's table and its
// lookups come from this list.
#define TESK1_EXPORTS(X)                                                                           \
    X(CreateModule)                                                                                \
    X(DeleteModule)                                                                                \
    X(GetContainerSize)                                                                            \
    X(GetVersionNumber)                                                                            \
    X(GetCidHeader)                                                                                \
    X(GetChartInformation)                                                                         \
    X(GenerateCidBinary)                                                                           \
    X(ValidateMeasureResult)

#define TESK1_EXPORT_NAME(name) inline constexpr const char* k##name = "TSKG_" #name;
TESK1_EXPORTS(TESK1_EXPORT_NAME)
#undef TESK1_EXPORT_NAME

// The library's file name in the program's folder, on every platform.
inline constexpr const wchar_t* kLibraryFileName = L"Tesk1Library.dll";

static_assert(sizeof(PatchEntry) == 24);
static_assert(sizeof(CidDate) == 24);
static_assert(sizeof(CidHeader) == 64);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(ModuleParams) == 48);
static_assert(sizeof(ChartInformation) == 8);
static_assert(sizeof(MeasureDescriptor) == 12);
static_assert(sizeof(ParameterBlock) == 20);
static_assert(sizeof(ByteBuffer) == 8);
#endif

} // namespace tesk1
