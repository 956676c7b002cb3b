/*
 * Finds the chart files beside the test program, cuts lines of reference spectra out of a loaded
 * sheet, and drives the shared controller base through a minimal subclass. A sheet from Sheet goes
 * into MeasureLine, whose spectra have the type that OnLine takes. OnLine books such a line and
 * turns the page under one hold of the state lock. The view methods take the same lock, so a test
 * can read the counters while another thread books.
 */
#include "TestSupport.h"

#include "base/AnswerWriters.h"
#include "corvid/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

std::filesystem::path ToPath(const std::wstring& path)
{
#if defined(_WIN32)
    return std::filesystem::path(path);
#else
    // Each wide character is narrowed to one char here, so a path comes through intact only while
    // its characters fit; FromPath widens the same way.
    return std::filesystem::path(std::string(path.begin(), path.end()));
#endif
}

std::wstring FromPath(const std::filesystem::path& path)
{
#if defined(_WIN32)
    return path.wstring();
#else
    const std::string text = path.string();
    return std::wstring(text.begin(), text.end());
#endif
}

} // namespace

std::wstring ProgramFolder()
{
    return corvid::GetModuleDirectory();
}

std::wstring InstallFolder()
{
    // parent_path drops the last component: a program folder build/unit gives build/bin.
    return FromPath(ToPath(ProgramFolder()).parent_path() / "bin");
}

chartsheet::ChartSheet Sheet(int chartNumber)
{
    const std::wstring folder =
        corvid::PathCombine(corvid::PathCombine(ProgramFolder(), L"Spectrometer"), L"2");
    return chartsheet::ChartSheet::Load(chartsheet::ChartSheet::PathIn(folder, chartNumber));
}

SpectrumList MeasureLine(const chartsheet::ChartSheet& sheet, int page, int line)
{
    SpectrumList spectra;
    const chartsheet::SheetPage& sheetPage = sheet.Pages().at(page);
    for (int column = 0; column < sheetPage.patchesPerLine; ++column) {
        // Positions run on from the page's first one: with firstPosition 7 and three patches per
        // line, columns 0 to 2 ask for positions 7, 8 and 9.
        const chartsheet::SheetPatch* patch =
            sheet.Find(page, line, sheetPage.firstPosition + column);
        Spectrum spectrum{};
        std::copy(patch->reference.begin(), patch->reference.end(), spectrum.begin());
        spectra.push_back(spectrum);
    }
    return spectra;
}

InitParams Params(int instrumentType, int chartNumber, int modelCode,
                  const std::wstring& workFolder)
{
    InitParams params;
    params.instrumentType = instrumentType;
    params.chartNumber = chartNumber;
    params.dataSetNumber = 2;
    params.modelCode = modelCode;
    params.workFolder = workFolder;
    return params;
}

ScopedFaults::ScopedFaults(const std::string& faults)
{
    corvid::test::SetVariable("TESK1_SIM_FAULTS", faults.c_str());
}

ScopedFaults::~ScopedFaults()
{
    // The value from before the constructor is not kept, so an inner scope does not bring back the
    // faults of an outer one.
    corvid::test::SetVariable("TESK1_SIM_FAULTS", nullptr);
}

int TestController::OpenDevice()
{
    WriteResult(L"OpenDevice", 0);
    return 0;
}

int TestController::StartScan()
{
    ResetScan();
    WriteResultValue(L"StartScan", 0, 1);
    return 0;
}

int TestController::Exit()
{
    // Only counted: unlike End, this writes no answer line.
    ++exitCalls;
    return 0;
}

int TestController::End()
{
    ++endCalls;
    WriteResult(L"End", 0);
    return 0;
}

int TestController::OnLine(int code, const SpectrumList& spectra)
{
    return RunBackendStep([&] {
        // Held over booking and page turn together, so no view can see a line counted on a page
        // that is still to be turned.
        const StateLock lock = LockState();
        const ChartPage& page = CurrentPage();
        const int result = BookLine(code, RecordsOfLine(page, spectra), 1, 1);
        if (result != 0)
            return result;
        const PageAdvance advance = AdvancePage(acceptedLinesOnPage_);
        // Turning to a further page answers 0; the finish code is passed on only when the scan is
        // complete.
        return advance.scanComplete ? advance.finishCode : 0;
    });
}

int TestController::PageIndex() const
{
    const StateLock lock = LockState();
    return pageIndex_;
}

int TestController::AcceptedLinesTotal() const
{
    const StateLock lock = LockState();
    return acceptedLinesTotal_;
}

int TestController::AcceptedLinesOnPage() const
{
    const StateLock lock = LockState();
    return acceptedLinesOnPage_;
}

std::vector<MeasureRecord> TestController::Results() const
{
    const StateLock lock = LockState();
    return results_.Records();
}

} // namespace testsupport
