// StartScan of the hand-held and the table controllers without chart
// information: the logic error whose text the request loop logs before its
// last answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "StandInFixture.h"
#include "TestSupport.h"
#include "backends/i1io3/I1iO3Controller.h"
#include "backends/i1pro3/I1Pro3Controller.h"
#include "traced/Exceptions.h"

using namespace testsupport;

namespace {

TEST(EmptyChart, StartScanRaisesTheLogicError)
{
    TempFolder work;
    TempFolder settings;
    const struct {
        const char* instrument;
        std::function<std::unique_ptr<CControllerBase>()> make;
    } cases[] = {
        {"i1Pro3",
         [&] { return std::make_unique<Ci1Pro3Controller>(Params(8, 1, 101, work.Wide())); }},
        {"i1iO3",
         [&] {
             return std::make_unique<Ci1iO3Controller>(Params(9, 1, 101, work.Wide()),
                                                       settings.Wide());
         }},
    };
    for (const auto& c : cases) {
        standin::Load("stop");
        // Declared before the controller and so destroyed after it: the chart library gives no
        // chart information for the controller's whole life.
        ScopedFaults faults("TSKG_GetChartInformation=1");
        const std::unique_ptr<CControllerBase> controller = c.make();
        ASSERT_FALSE(controller->CheckReady()) << c.instrument;
        try {
            // No OpenDevice comes first, so the missing chart is reported without an open device.
            controller->Dispatch("StartScan");
            // ADD_FAILURE does not leave the test, so the other controller is still tried.
            ADD_FAILURE() << c.instrument << ": StartScan went on without a chart";
        } catch (const traced::logic_error& e) {
            EXPECT_STREQ(e.what(), "Chart information is empty.") << c.instrument;
            // The error must also carry a trace, not just the text.
            EXPECT_NE(traced::TraceOf(e), nullptr) << c.instrument;
        }
    }
    I1PRO3SIM_Load("nodevices");
}

} // namespace
