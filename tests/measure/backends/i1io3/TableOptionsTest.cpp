// The option values the table back-end hands the instrument library for a
// table scan, as the library's call trace records them: the calibration in
// both modes, the corner teaching, and every line by a moving scan or, after
// failed scans, patch by patch.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "StandInFixture.h"
#include "TableFixture.h"
#include "TestSupport.h"
#include "backends/i1io3/Bi1iO3.h"

namespace {

using Calls = std::vector<std::string>;

// The option settings and calibrations of the trace from the first
// teaching step on, each as "<function> <argument>" without the device
// handle and the status.
Calls OptionCalls(const std::filesystem::path& trace)
{
    std::ifstream in(trace);
    Calls calls;
    bool teaching = false;
    for (std::string line; std::getline(in, line);) {
        const bool option = line.rfind("I1PRO3_SetOption ", 0) == 0;
        teaching = teaching ||
                   (option && line.find("I1PRO3T_EnableElectrostaticFoil") != std::string::npos);
        if (!teaching || !(option || line.rfind("I1PRO3_Calibrate ", 0) == 0))
            continue;
        const std::size_t handle = line.find(' ');
        const std::size_t argument = line.find(' ', handle + 1);
        calls.push_back(line.substr(0, handle) +
                        line.substr(argument, line.rfind(" -> ") - argument));
    }
    return calls;
}

Calls Teaching()
{
    return {"I1PRO3_SetOption I1PRO3T_EnableElectrostaticFoil=1",
            "I1PRO3_SetOption I1PRO3T_IsVisorCoordinate=0",
            "I1PRO3_SetOption I1PRO3T_HoldPosition=0",
            "I1PRO3_SetOption I1PRO3T_IsVisorCoordinate=1",
            "I1PRO3_SetOption MeasurementMode=ReflectanceScan",
            "I1PRO3_Calibrate ReflectanceScan",
            "I1PRO3_SetOption MeasurementMode=ReflectanceSpot",
            "I1PRO3_Calibrate ReflectanceSpot",
            "I1PRO3_SetOption I1PRO3T_HoldPosition=0",
            "I1PRO3_SetOption I1PRO3T_IsVisorCoordinate=0"};
}

const Calls kScanOptions = {"I1PRO3_SetOption MeasurementMode=ReflectanceScan",
                            "I1PRO3_SetOption RecognitionKey=RecognitionPositionDark",
                            "I1PRO3_SetOption PatchesPerLine=3"};

// A line read by one moving scan at the table's speed of 100.
Calls ScannedLine()
{
    Calls calls = kScanOptions;
    calls.push_back("I1PRO3_SetOption ResultIndexKey=M2");
    calls.push_back("I1PRO3_SetOption I1PRO3T_ScanSpeed=100");
    return calls;
}

// Two failed scans, at 100 and at 40, then spot readings.
Calls SpotReadLine()
{
    Calls calls = kScanOptions;
    calls.push_back("I1PRO3_SetOption I1PRO3T_ScanSpeed=40");
    calls.insert(calls.end(), kScanOptions.begin(), kScanOptions.end());
    calls.push_back("I1PRO3_SetOption I1PRO3T_ScanSpeed=20");
    calls.push_back("I1PRO3_SetOption ResultIndexKey=M2");
    calls.push_back("I1PRO3_SetOption MeasurementMode=ReflectanceSpot");
    calls.push_back("I1PRO3_SetOption I1PRO3T_ScanSpeed=100");
    return calls;
}

TEST(TableOptions, EveryOptionOfATableScanInOrder)
{
    const struct {
        const char* scenario;
        Calls line;
    } cases[] = {
        {"", ScannedLine()},
        {"scanfail 1", SpotReadLine()},
    };
    for (const auto& c : cases) {
        testsupport::TempFolder folder;
        const auto trace = folder.Path() / "trace.txt";
        standin::Load("trace " + trace.string() + ";chart 1;timescale 0;corners;" + c.scenario);
        testsupport::TempFolder settings;
        table::RecordingHandler handler;
        {
            CBi1iO3 backend(&handler, settings.Wide());
            ASSERT_EQ(backend.OpenDevice(), 0);
            ASSERT_EQ(backend.StartMeasurePosition(), 0);
            ASSERT_TRUE(table::WaitUntil([&] { return backend.CornerCount() == 3; }));
            ASSERT_EQ(backend.StartTableScan(3, 2), 0);
            ASSERT_TRUE(table::WaitUntil(
                [&] { return standin::StateInt("calls:MoveToHomePosition") > 0; }));
            backend.StopWorker();
        }
        I1PRO3SIM_Load("nodevices");
        Calls expected = Teaching();
        for (int line = 0; line < 2; ++line)
            expected.insert(expected.end(), c.line.begin(), c.line.end());
        expected.push_back("I1PRO3_SetOption I1PRO3T_HoldPosition=0");
        EXPECT_EQ(OptionCalls(trace), expected) << c.scenario;
    }
}

} // namespace
