// Runs from a folder without "orvelio.dll": the process-wide binding stays
// empty and the SDK reports the missing library.
#include "orvel/IoLibraryBinding.h"
#include "orvel/Sdk.h"

#include <gtest/gtest.h>

namespace {

TEST(BindingWithoutLibrary, ForwardersAnswer100AndDoNothing)
{
    EXPECT_FALSE(ORVEL::IoLibraryBinding::Instance().IsBound());
    EXPECT_EQ(ORVEL::IoForward::IOInit(0), 100);
    EXPECT_EQ(ORVEL::IoForward::IOStartDiscovery(nullptr), 100);
    // The start value of 7 exposes any forwarder that writes to the handle: neither the failing
    // IOOpen nor IOClose may store anything there, not even a zero.
    std::uint32_t handle = 7;
    EXPECT_EQ(ORVEL::IoForward::IOOpen(1, &handle, nullptr), 100);
    EXPECT_EQ(ORVEL::IoForward::IORead(1, nullptr, 0, 0), 100);
    EXPECT_EQ(ORVEL::IoForward::IOWrite(1, nullptr, 0, 0), 100);
    EXPECT_EQ(ORVEL::IoForward::IOGetDeviceName(1, nullptr, 0), 100);
    EXPECT_EQ(ORVEL::IoForward::IOGetConnectionType(1, nullptr), 100);
    EXPECT_EQ(ORVEL::IoForward::IOGetUnitIdentifier(1, nullptr, nullptr, 0), 100);
    ORVEL::IoForward::IOExit();
    ORVEL::IoForward::IOStopDiscovery();
    ORVEL::IoForward::IOClose(&handle);
    ORVEL::IoForward::IOIgnoreBLEEventNotification(1, 1);
    EXPECT_EQ(handle, 7u);
}

TEST(BindingWithoutLibrary, InitializeReports100100)
{
    // The table holds the forwarders themselves, so Initialize meets the 100 that IOInit answers
    // without a library. It reports a failed I/O status as 100000 plus that status, hence 100100,
    // and leaves the caller's handle null, so there is nothing to finalize.
    const ORVEL::IoFunctionTable table = ORVEL::ForwardingFunctionTable();
    ORVEL::ControllerHandle controller = nullptr;
    EXPECT_EQ(ORVEL::Initialize(&controller, &table, 0), 100100);
    EXPECT_EQ(controller, nullptr);
}

} // namespace
