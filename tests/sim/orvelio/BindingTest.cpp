#include "orvel/IoLibraryBinding.h"

#include "SimulatedInstrument.h"
#include "corvid/Files.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

namespace {

using ORVEL::IoLibraryBinding;

bool AllSet(const ORVEL::IoFunctionTable& t)
{
    return t.IOInit && t.IOExit && t.IOStartDiscovery && t.IOStopDiscovery && t.IOGetDeviceName &&
           t.IOGetConnectionType && t.IOGetUnitIdentifier && t.IOOpen && t.IOClose && t.IOWrite &&
           t.IORead && t.IOIgnoreBLEEventNotification;
}

// Not the opposite of AllSet: a table filled in part fails both, which is how a half-finished
// binding shows.
bool NoneSet(const ORVEL::IoFunctionTable& t)
{
    return !t.IOInit && !t.IOExit && !t.IOStartDiscovery && !t.IOStopDiscovery &&
           !t.IOGetDeviceName && !t.IOGetConnectionType && !t.IOGetUnitIdentifier && !t.IOOpen &&
           !t.IOClose && !t.IOWrite && !t.IORead && !t.IOIgnoreBLEEventNotification;
}

TEST(IoLibraryBinding, AllTwelveExportsOrNone)
{
    const IoLibraryBinding complete(orvelsimtest::StandInPath());
    EXPECT_TRUE(complete.IsBound());
    EXPECT_TRUE(AllSet(complete.Exports()));

    const std::wstring variant = corvid::PathCombine(
        std::wstring(CORVID_ORVELIO_VARIANT_DIR,
                     CORVID_ORVELIO_VARIANT_DIR + sizeof CORVID_ORVELIO_VARIANT_DIR - 1),
        orvelio::kLibraryFileName);
    const IoLibraryBinding lacking(variant);
    EXPECT_FALSE(lacking.IsBound());
    EXPECT_TRUE(NoneSet(lacking.Exports()));

    const IoLibraryBinding absent(
        corvid::PathCombine(corvid::GetModuleDirectory(), L"no-such-orvelio.dll"));
    // A file that is not there must end as an unbound object with an empty table, just like an
    // incomplete library.
    EXPECT_FALSE(absent.IsBound());
    EXPECT_TRUE(NoneSet(absent.Exports()));
}

TEST(IoLibraryBinding, TheLibraryLiesBesideTheExecutable)
{
    const wchar_t s = platform::PathSeparator();
    const std::wstring folder = std::wstring(L"top") + s + L"bin";
    EXPECT_EQ(IoLibraryBinding::LibraryPathBeside(folder + s + L"Chromavane.exe"),
              folder + s + L"orvelio.dll");
    // Without a separator nothing is cut off, and the library name is put behind the whole text.
    EXPECT_EQ(IoLibraryBinding::LibraryPathBeside(L"Chromavane.exe"),
              std::wstring(L"Chromavane.exe") + s + L"orvelio.dll");
    EXPECT_EQ(IoLibraryBinding::LibraryPathBeside(platform::ExecutablePath()),
              orvelsimtest::StandInPath());
    EXPECT_TRUE(IoLibraryBinding::Instance().IsBound());
}

// The forwarders end the library once for each start that succeeded: a
// second end, or an end after a refused start, never reaches it.
TEST(IoLibraryBinding, OneEndForEachStart)
{
    orvelsimtest::SimControls sim;
    sim.Load("fail IOInit 4 1");
    EXPECT_EQ(ORVEL::IoForward::IOInit(0), 4);
    ORVEL::IoForward::IOExit();
    ASSERT_EQ(ORVEL::IoForward::IOInit(0), 0);
    ORVEL::IoForward::IOExit();
    ORVEL::IoForward::IOExit();
    EXPECT_EQ(sim.State("strayexits"), 0);
}

} // namespace
