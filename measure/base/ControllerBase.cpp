/*
 * Takes a scan from the chart's page layout to the CID file and writes the answer lines on the
 * way. Requests enter by name through Dispatch. ResetScan starts a scan; a measured line then
 * passes through RecordsOfLine, BookLine and AdvancePage, and completing the last page runs
 * FinishScan, which builds the CID from the stored records. Lines may arrive on a back-end thread,
 * so the methods that touch the counters or the store take the state lock; it is recursive because
 * they call one another while holding it.
 */
#include "base/ControllerBase.h"

#include "base/AnswerWriters.h"
#include "base/ChartPages.h"
#include "base/ColourTable.h"
#include "corvid/DateTime.h"
#include "corvid/FileStream.h"
#include "corvid/Files.h"
#include "corvid/Log.h"
#include "corvid/String.h"
#include "corvid/Text.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "traced/Exceptions.h"

#include <array>
#include <cstdio>

namespace {

constexpr const wchar_t* kProbeFileName = L"3A712ABB-9362-44C5-8D5B-CF072B9E00F9";
constexpr const wchar_t* kTemporaryCidName = L"TempCID.dat";
// Bytes of TempCID.dat that carry over into a new CID; offset 73 does not.
constexpr std::array<std::size_t, 7> kCarriedCidOffsets = {23, 33, 43, 53, 63, 83, 93};
// One past the highest carried offset, 93: a higher offset in the list needs a higher value here.
constexpr std::size_t kCidBytesForMerge = 94;

// The library's view of measured patches; the spectra stay in the records.
std::vector<tesk1::MeasureDescriptor> DescriptorsOf(const std::vector<MeasureRecord>& records)
{
    std::vector<tesk1::MeasureDescriptor> descriptors;
    descriptors.reserve(records.size());
    // By reference: each descriptor points into its record's own spectrum, so a copy would leave
    // the pointer dangling, and the records must outlive the descriptors.
    for (const MeasureRecord& record : records)
        descriptors.push_back({record.line, record.patch, record.spectrum.data()});
    return descriptors;
}

} // namespace

// Members are initialised in declaration order: chart_ reads params_ and pages_ reads chart_, so
// their declarations must keep that order.
CControllerBase::CControllerBase(const InitParams& params)
    : params_(params), chart_(params_), pages_(ChartPagesOf(chart_.GetChartInformation()))
{
}

CControllerBase::~CControllerBase() = default;

bool CControllerBase::CheckReady()
{
    const std::wstring probe = corvid::PathCombine(params_.workFolder, kProbeFileName);
    corvid::ofstream file(probe, std::ios_base::out);
    if (!file)
        return false;
    file.close();
    platform::RemoveFile(probe);
    return !pages_.empty();
}

int CControllerBase::Dispatch(const std::string& line)
{
    using Handler = int (CControllerBase::*)();
    struct Request {
        const wchar_t* name;
        Handler handler;
    };
    // Calls through these pointers stay virtual, so a derived controller's override runs. Exit
    // goes through RequestExit instead, which also ends the running state.
    static const Request kRequests[] = {
        {L"GetChartInfo", &CControllerBase::GetChartInfo},
        {L"OpenDevice", &CControllerBase::OpenDevice},
        {L"End", &CControllerBase::End},
        {L"Exit", &CControllerBase::RequestExit},
        {L"StartScan", &CControllerBase::StartScan},
        {L"StartMeasurePosition", &CControllerBase::StartMeasurePosition},
        {L"Calibration", &CControllerBase::Calibration},
    };
    const corvid::String request = corvid::String::FromEncoded(line);
    for (const Request& entry : kRequests)
        if (request.Wide() == entry.name)
            return (this->*entry.handler)();
    return Answer(L"UnknownRequest", 99);
}

int CControllerBase::RequestExit()
{
    // Cleared before Exit, so IsRunning is already false while the device closes, even if closing
    // throws.
    running_ = false;
    return Exit();
}

int CControllerBase::Answer(const wchar_t* request, int code)
{
    WriteResult(request, code);
    return code;
}

// Applies to a controller without an override: the request is answered with 7 and nothing is
// calibrated.
int CControllerBase::Calibration()
{
    return Answer(L"Calibration", 7);
}

int CControllerBase::StartMeasurePosition()
{
    return Answer(L"StartMeasurePosition", 7);
}

int CControllerBase::GetChartInfo()
{
    if (pages_.empty())
        return Answer(L"GetChartInfo", 99);
    const corvid::DateTime now = corvid::DateTime::Now();
    const corvid::String name =
        corvid::String::Format(L"chart%04d%02d%02d%02d%02d%02d.dat", now.year, now.month, now.day,
                               now.hour, now.minute, now.second);
    const std::wstring path = corvid::PathCombine(params_.workFolder, name.Wide());
    // Written whole or not at all: a file cut short is no chart information.
    const std::string text = ChartInformationText();
    if (!corvid::WriteBinaryFile(path, text.data(), text.size()))
        return Answer(L"GetChartInfo", 3);
    WriteResultPath(path, L"GetChartInfo", 0);
    return 0;
}

std::string CControllerBase::ChartInformationText() const
{
    // "\r" is the only separator; no newline is written anywhere.
    std::string text;
    for (const ChartPage& page : pages_) {
        text += std::to_string(page.pageIndex) + '\r' + std::to_string(page.lineCount) + '\r' +
                std::to_string(page.patchesPerLine) + '\r';
        for (int code : page.colourCodes) {
            const Rgb rgb = ColourOfCode(code);
            text += corvid::FormatString("%02x%02x%02x,", rgb[0], rgb[1], rgb[2]);
        }
        text += '\r';
    }
    return text;
}

int CControllerBase::BookLine(int code, const std::vector<MeasureRecord>& records, int pass,
                              int passCount)
{
    const StateLock lock = LockState();
    // Taken before the counter moves, so it is the 0-based number of the line being booked: the
    // third line of a scan reports 2, whether it is accepted or not.
    const int linesBefore = acceptedLinesTotal_;
    if (code != 0) {
        WriteResultValues(L"ScanLineResult", code, {linesBefore, pass, 0});
        return code;
    }
    // A pass before the last is only acknowledged: its records are neither validated nor stored,
    // so a return of 0 does not by itself mean that a line was accepted.
    if (pass != passCount) {
        WriteResultValues(L"ScanLineResult", 0, {linesBefore, pass, 0});
        return 0;
    }
    const int verdict = chart_.ValidateMeasureResult(DescriptorsOf(records));
    if (verdict == 1) {
        WriteResultValues(L"ScanLineResult", 0, {linesBefore, pass, 1});
        ++acceptedLinesTotal_;
        ++acceptedLinesOnPage_;
        for (const MeasureRecord& record : records)
            StoreResult(record);
        return 0;
    }
    // Verdict 2 gives 104, anything else but 1 gives 103. No counter moves, so the next
    // measurement is booked as the same line again.
    const int rejection = verdict == 2 ? 104 : 103;
    WriteResultValues(L"ScanLineResult", rejection, {linesBefore, pass, 0});
    return rejection;
}

void CControllerBase::WriteScanPageResult(int code, int pageIndex)
{
    WriteResultValues(L"ScanPageResult", code, {pageIndex});
}

void CControllerBase::StoreResult(const MeasureRecord& record)
{
    const StateLock lock = LockState();
    results_.Store(record);
}

int CControllerBase::FinishScan()
{
    const StateLock lock = LockState();
    std::wstring path;
    const int result = BuildCid(L"cid", path);
    // Written whatever the result: the path is empty after 108 but names the intended file after
    // 3, a failed write.
    WriteResultPath(path, L"ScanComplete", result);
    return result;
}

bool CControllerBase::UsesTemporaryCid() const
{
    return (params_.chartNumber == 8 || params_.chartNumber == 9) && params_.modelCode == 142 &&
           params_.dataSetNumber == 2;
}

void CControllerBase::MergeTemporaryCid(std::vector<std::uint8_t>& cid) const
{
    const std::wstring path = corvid::PathCombine(params_.workFolder, kTemporaryCidName);
    std::vector<unsigned char> saved;
    if (corvid::ReadBinaryFile(path, saved)) {
        if (saved.size() >= kCidBytesForMerge && cid.size() >= kCidBytesForMerge) {
            for (std::size_t offset : kCarriedCidOffsets)
                cid[offset] = saved[offset];
        } else {
            CORVID_LOG("CControllerBase::BuildCid",
                       corvid::FormatString("TempCID.dat not merged: %u bytes in it, %u in the "
                                            "CID, %u needed in both",
                                            static_cast<unsigned>(saved.size()),
                                            static_cast<unsigned>(cid.size()),
                                            static_cast<unsigned>(kCidBytesForMerge)));
        }
    }
    // Removed whether or not it was merged, so a saved file serves one CID at most.
    platform::RemoveFile(path);
}

int CControllerBase::BuildCid(const std::wstring& prefix, std::wstring& path)
{
    const StateLock lock = LockState();
    // Exceptions end here as code 108 instead of reaching the caller, so FinishScan can still
    // write its ScanComplete line.
    try {
        std::vector<std::uint8_t> cid = chart_.GenerateCidBinary(DescriptorsOf(results_.Records()));
        // Only after the library has returned: the descriptors pointed into these records.
        results_.Clear();
        if (cid.empty())
            return 108;
        if (UsesTemporaryCid())
            MergeTemporaryCid(cid);
        path = corvid::PathCombine(
            params_.workFolder, prefix + std::to_wstring(platform::SecondsSinceEpoch()) + L".dat");
        return corvid::WriteBinaryFile(path, cid.data(), cid.size()) ? 0 : 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::fflush(stderr);
        traced::PrintBacktrace(traced::TraceOf(e));
        path.clear();
        return 108;
    }
}

void CControllerBase::ResetScan()
{
    const StateLock lock = LockState();
    pageIndex_ = 0;
    acceptedLinesTotal_ = 0;
    acceptedLinesOnPage_ = 0;
    scanComplete_ = false;
    results_.Reserve(PatchCount());
}

bool CControllerBase::ScanComplete() const
{
    const StateLock lock = LockState();
    return scanComplete_;
}

std::size_t CControllerBase::PatchCount() const
{
    // Cells without an entry count too: pages of 10 lines by 8 and 10 by 5 patches give 130.
    std::size_t count = 0;
    for (const ChartPage& page : pages_)
        count += page.colourCodes.size();
    return count;
}

const ChartPage& CControllerBase::CurrentPage() const
{
    // The lock ends with this call, but the reference stays valid because pages_ never changes
    // after construction.
    const StateLock lock = LockState();
    if (pageIndex_ < 0 || static_cast<std::size_t>(pageIndex_) >= pages_.size())
        throw traced::logic_error("page overflow");
    return pages_[static_cast<std::size_t>(pageIndex_)];
}

std::vector<MeasureRecord> CControllerBase::RecordsOfLine(const ChartPage& page,
                                                          const SpectrumList& spectra) const
{
    const StateLock lock = LockState();
    std::vector<MeasureRecord> records;
    records.reserve(spectra.size());
    for (std::size_t i = 0; i < spectra.size(); ++i)
        records.push_back(
            MeasureRecord{acceptedLinesOnPage_, page.firstPatch + static_cast<int>(i), spectra[i]});
    return records;
}

CControllerBase::PageAdvance CControllerBase::AdvancePage(int linesCounted)
{
    const StateLock lock = LockState();
    PageAdvance advance;
    if (linesCounted != CurrentPage().lineCount)
        return advance;
    // Must come before the index moves, so that the line names the page just completed.
    WriteScanPageResult(0, pageIndex_);
    acceptedLinesOnPage_ = 0;
    ++pageIndex_;
    advance.pageComplete = true;
    if (static_cast<std::size_t>(pageIndex_) == pages_.size()) {
        advance.scanComplete = true;
        // Set before FinishScan, so the scan counts as complete even when the CID fails.
        scanComplete_ = true;
        advance.finishCode = FinishScan();
    }
    return advance;
}
