// Shared helpers of the measuring program's unit tests: the stand-in chart
// library beside the test program, its printed sheets, a work folder, and a
// small controller that books lines the way the instrument controllers do.
#pragma once

#include "ChartSheet.h"
#include "Helpers.h"
#include "TempFolder.h"
#include "base/ControllerBase.h"

#include <string>
#include <vector>

namespace testsupport {

// Folder of the test program, where the stand-in and its charts are copied.
std::wstring ProgramFolder();
// The installation folder of this build (beside the unit test folder).
std::wstring InstallFolder();

chartsheet::ChartSheet Sheet(int chartNumber);
// The reference spectra of one line: what an ideal instrument measures there.
SpectrumList MeasureLine(const chartsheet::ChartSheet& sheet, int page, int line);

InitParams Params(int instrumentType, int chartNumber, int modelCode,
                  const std::wstring& workFolder);

// Sets TESK1_SIM_FAULTS for the stand-in while it lives.
class ScopedFaults {
public:
    explicit ScopedFaults(const std::string& faults);
    ~ScopedFaults();
};

using TempFolder = corvid::test::TempFolder;

using corvid::test::CapturedOutput;
using corvid::test::ReadBytes;
using corvid::test::WriteBytes;

// Books lines like the hand-held i1Pro3 controller does, but books a line
// after the last page too, which meets the "page overflow" guard.
class TestController : public CControllerBase {
public:
    explicit TestController(const InitParams& params) : CControllerBase(params) {}

    int OpenDevice() override;
    int StartScan() override;
    int Exit() override;
    int End() override;

    // The line slot, as a back-end thread calls it.
    int OnLine(int code, const SpectrumList& spectra);

    // Views of the guarded state, taken under the state lock.
    int PageIndex() const;
    int AcceptedLinesTotal() const;
    int AcceptedLinesOnPage() const;
    std::vector<MeasureRecord> Results() const;
    const std::vector<ChartPage>& Pages() const { return pages_; }

    using CControllerBase::BookLine;
    using CControllerBase::BuildCid;
    using CControllerBase::RunBackendStep;
    using CControllerBase::ScanComplete;
    using CControllerBase::StoreResult;

    int exitCalls = 0;
    int endCalls = 0;
};

} // namespace testsupport
