// A program that leaves the SDK initialised, an instrument connected and the
// library's threads busy with events, and simply returns from main: it must
// end, with exit code 0, on both builds.
#include "orvel/IoLibraryBinding.h"
#include "orvel/Sdk.h"
#include "orveliosim/OrvelIoSimControl.h"
#include "platform/DynamicLibrary.h"

#include "corvid/Files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Both are written from the library's callbacks while main polls them, so they are atomic rather
// than plain variables.
std::atomic<_ORVEL_DISCOVERYDEVICEINFO*> found{nullptr};
std::atomic<int> events{0};

void OnFound(void*, const char*, const std::uint8_t*, std::uint32_t,
             _ORVEL_DISCOVERYDEVICEINFO* record, std::int32_t)
{
    found = record;
}

void OnEvent(void*, std::int32_t)
{
    ++events;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main()
{
    const platform::DynamicLibrary library(
        corvid::PathCombine(corvid::GetModuleDirectory(), orvelio::kLibraryFileName));
    const auto load = library.Function<OrvelIoSimLoadFn>("ORVELIOSIM_Load");
    if (load == nullptr)
        return Fail("no stand-in beside the program");
    // The scenario is one string, "react 0" followed by 2000 times "; event C4", far more events
    // than the ten main waits for, so that plenty are left when it returns.
    std::string plan = "react 0";
    for (int i = 0; i < 2000; ++i)
        plan += "; event C4";
    if (load(plan.c_str()) != 0)
        return Fail("scenario refused");

    // Static storage keeps the table in place after main's frame is gone, because the controller
    // that was given its address is still initialised then.
    static const ORVEL::IoFunctionTable table = ORVEL::ForwardingFunctionTable();
    ORVEL::ControllerHandle controller = nullptr;
    if (ORVEL::Initialize(&controller, &table, 0) != 0 ||
        ORVEL::RegisterCallback(controller, &OnEvent, nullptr) != 0)
        return Fail("no SDK");
    if (ORVEL::StartSearchDevice(controller, &OnFound, nullptr) != 0)
        return Fail("no search");
    // At most 500 naps of 10 ms, about five seconds, ended early by the first record.
    for (int i = 0; i < 500 && found == nullptr; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ORVEL::DeviceHandle device = nullptr;
    if (found == nullptr || ORVEL::Open(controller, found, 1, &device) != 0)
        return Fail("no instrument");
    // The search ends after Open because Open still needs the record the search handed out.
    ORVEL::StopSearchDevice(controller);
    for (int i = 0; i < 500 && events < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Ten events show that the callbacks are really running; without them a clean exit would prove
    // nothing.
    if (events < 10)
        return Fail("no events");
    return 0; // events still arriving; nothing closed or finalised
}
