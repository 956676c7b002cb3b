#include "control/PrinterControl.h"
#include "FakeSpooler.h"
#include "spool/Spooling.h"

#include <gtest/gtest.h>

namespace {

using printer_test::FakeSpooler;
using printer_test::SpoolerScript;
namespace SpoolCode = Sotal::SpoolCode;

TEST(CheckJobQueue, PendingJobsMakeThePrinterBusyAndFailuresAreMapped)
{
    SpoolerScript script;
    script.printers = {"P"};
    FakeSpooler spooler(script);
    Sotal::PrinterControl control(spooler);
    EXPECT_EQ(control.CheckJobQueue("P"), 0);
    script.jobs = {{false, 0}};
    EXPECT_EQ(control.CheckJobQueue("P"), 32);
    script.jobListResult = platform::JobListResult::Failed;
    EXPECT_EQ(control.CheckJobQueue("P"), 26);
    script.jobListResult = platform::JobListResult::OutOfMemory;
    EXPECT_EQ(control.CheckJobQueue("P"), 6);
    EXPECT_EQ(control.CheckJobQueue("Q"), 33);
}

TEST(ResultOfSpoolCode, InternalCodesToResultCodes)
{
    const struct {
        int internal;
        int result;
    } cases[] = {
        {-1, 27},   {-2, 6},     {-3, 10}, {-4, 33},
        {-5, 26},   {-8, 26},    {-9, 26}, {SpoolCode::kPrintFileMissing, 6},
        {-11, 153}, {-100, 153},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sotal::ResultOfSpoolCode(c.internal), c.result) << c.internal;
    }
}

} // namespace
