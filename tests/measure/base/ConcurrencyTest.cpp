// Lines booked on a back-end thread while the request thread restarts and
// ends scans: run under ThreadSanitizer in the native-tsan build.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testsupport;

TEST(Concurrency, BookingWhileStartScanAndEndArrive)
{
    TempFolder work;
    const chartsheet::ChartSheet sheet = Sheet(2);
    TestController controller(Params(8, 2, 142, work.Wide()));
    CapturedOutput output;
    std::atomic<bool> stop{false};
    std::atomic<int> booked{0};
    std::thread backEnd([&] {
        while (!stop) {
            // Measures whatever line the controller expects next; a scan
            // restarted meanwhile makes some of them the wrong line.
            const int page = controller.PageIndex() % 3;
            const int line = controller.AcceptedLinesOnPage() % 10;
            controller.OnLine(0, MeasureLine(sheet, page, line));
            ++booked;
        }
    });
    for (int round = 0; round < 200; ++round) {
        controller.Dispatch("StartScan");
        controller.Dispatch("End");
        std::this_thread::yield();
    }
    while (booked < 50)
        std::this_thread::yield();
    stop = true;
    backEnd.join();
    EXPECT_EQ(controller.endCalls, 200);
    EXPECT_LE(controller.Results().size(), static_cast<std::size_t>(sheet.PatchCount()));
}
