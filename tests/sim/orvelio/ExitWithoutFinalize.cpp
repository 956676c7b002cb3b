// A program that connects an instrument while the library's threads are
// busy with events and a fault is injected, and then returns from main:
// with "leave" it leaves the SDK initialised and the instrument connected,
// with "finalize" it closes and finalises first. Either way it must end with
// exit code 0 on both builds, the library told to end exactly once for its
// one start and never called after its own end (the stand-in says so on
// standard error).
#include "orvel/IoLibraryBinding.h"
#include "orvel/Sdk.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

void SetScenario(const char* text)
{
#if defined(_WIN32)
    _putenv_s("ORVELIOSIM_SCENARIO", text);
#else
    // NOLINTNEXTLINE(concurrency-mt-unsafe): before the library starts its threads
    setenv("ORVELIOSIM_SCENARIO", text, 1);
#endif
}

int Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool finalize = argc > 1 && std::string(argv[1]) == "finalize";
    // The SDK is the first to reach the library, as in the measuring
    // program: the library's state then comes after the binding.
    std::string plan = "react 0; fail IOGetConnectionType 9";
    for (int i = 0; i < 500; ++i)
        plan += "; event C4";
    SetScenario(plan.c_str());

    static const ORVEL::IoFunctionTable table = ORVEL::ForwardingFunctionTable();
    ORVEL::ControllerHandle controller = nullptr;
    if (ORVEL::Initialize(&controller, &table, 0) != 0 ||
        ORVEL::RegisterCallback(controller, &OnEvent, nullptr) != 0)
        return Fail("no SDK (is the stand-in beside the program?)");
    if (ORVEL::StartSearchDevice(controller, &OnFound, nullptr) != 0)
        return Fail("no search");
    for (int i = 0; i < 500 && found == nullptr; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ORVEL::DeviceHandle device = nullptr;
    if (found == nullptr || ORVEL::Open(controller, found, 1, &device) != 0)
        return Fail("no instrument");
    ORVEL::StopSearchDevice(controller);
    for (int i = 0; i < 500 && events < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (events < 10)
        return Fail("no events");
    if (finalize && (ORVEL::Close(controller, device) != 0 || ORVEL::Finalize(controller) != 0))
        return Fail("not closed");
    return 0; // with "leave" events still arrive; nothing closed or finalised
}
