// The chart library adapter against the stand-in library.
#include "TestSupport.h"

#include "CidFormat.h"
#include "chartlib/CorrectionTable.h"
#include "chartlib/Tesk1.h"
#include "corvid/Files.h"
#include "traced/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testsupport;

namespace {

// The handler alone writes traced, so when nothing is raised the caller's value stays. Callers
// therefore start it at the opposite of what they expect. The fixed text at the end makes a
// missing exception fail the message comparison. Only std::exception is caught here; a thrown
// number passes straight through.
std::string MessageOf(const std::function<void()>& action, bool& traced)
{
    try {
        action();
    } catch (const std::exception& e) {
        traced = traced::TraceOf(e) != nullptr;
        return e.what();
    }
    return "(nothing raised)";
}

// Numbers the spectra upwards from firstPatch, all on one line: with firstPatch 8 the third
// spectrum becomes patch 10.
std::vector<MeasureRecord> RecordsOf(const SpectrumList& spectra, int line, int firstPatch)
{
    std::vector<MeasureRecord> records;
    for (std::size_t i = 0; i < spectra.size(); ++i)
        records.push_back({line, firstPatch + static_cast<int>(i), spectra[i]});
    return records;
}

// Each descriptor points into the spectrum of its record, so the records must outlive the
// descriptors. In a nested call such as ValidateMeasureResult(DescriptorsOf(RecordsOf(...))) the
// temporary records live until the whole expression ends, which is after the chart has read them.
std::vector<tesk1::MeasureDescriptor> DescriptorsOf(const std::vector<MeasureRecord>& records)
{
    std::vector<tesk1::MeasureDescriptor> descriptors;
    descriptors.reserve(records.size());
    for (const MeasureRecord& record : records)
        descriptors.push_back({record.line, record.patch, record.spectrum.data()});
    return descriptors;
}

// Every patch of the sheet, measured ideally.
std::vector<MeasureRecord> WholeChart(const chartsheet::ChartSheet& sheet)
{
    std::vector<MeasureRecord> records;
    for (std::size_t p = 0; p < sheet.Pages().size(); ++p)
        for (int line = 0; line < sheet.LineCount(); ++line) {
            // Patch numbers start at the page's firstPosition, not at 0, so a later page does not
            // reuse the positions of an earlier one.
            auto lineRecords = RecordsOf(MeasureLine(sheet, static_cast<int>(p), line), line,
                                         sheet.Pages()[p].firstPosition);
            records.insert(records.end(), lineRecords.begin(), lineRecords.end());
        }
    return records;
}

std::int32_t IntAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    // Copied byte by byte because the offset need not be aligned for an int32; the value is read
    // in the machine's own byte order.
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

} // namespace

TEST(Tesk1Binding, RefusesAMissingLibraryAndAMissingExportWithoutTrace)
{
    TempFolder empty;
    const std::wstring variant = corvid::PathCombine(
        corvid::PathCombine(InstallFolder(), L"sim-variants"), L"Tesk1-without-GetCidHeader");
    const struct {
        std::wstring folder;
        const char* message;
    } cases[] = {
        {empty.Wide(), "TESK1 load error."},
        {variant, "TSKG_GetCidHeader load error."},
    };
    for (const auto& c : cases) {
        // Starts as true, so the check below holds only if the handler ran and found no trace.
        bool traced = true;
        EXPECT_EQ(MessageOf([&] { CTesk1Binding binding(c.folder); }, traced), c.message);
        EXPECT_FALSE(traced) << c.message;
    }
    // The program's own folder binds without an error, which shows that the two failures above
    // come from the folders given and not from the binding itself.
    CTesk1Binding binding(ProgramFolder());
    EXPECT_NE(binding.Functions().GetVersionNumber, nullptr);
}

TEST(Tesk1Adapter, ConstructionErrorsCarryTheLibraryStatus)
{
    TempFolder work;
    const std::wstring wrongSize = work.File(L"wrong.cid");
    WriteBytes(wrongSize, std::vector<unsigned char>(127, 0));
    // The last two cases use the same file of 127 bytes. Without a fault its size is refused; with
    // the fault the library's status is reported instead, so a failed size query must be noticed
    // before the file's length is compared with it.
    struct Case {
        std::string faults;
        std::wstring cidFile;
        const char* message;
    } cases[] = {
        {"TSKG_CreateModule=5", L"", "TSKG_CreateModule error: 5"},
        {"", work.File(L"missing.cid"), "CID file read error"},
        {"", wrongSize, "CID file size error "},
        {"TSKG_GetContainerSize=-3", wrongSize, "TSKG_GetContainerSize error: -3"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that one case's fault is gone before the next case builds
        // its chart.
        ScopedFaults faults(c.faults);
        InitParams params = Params(8, 1, 142, work.Wide());
        params.cidFilePath = c.cidFile;
        bool traced = false;
        EXPECT_EQ(MessageOf([&] { CTesk1 chart(params); }, traced), c.message);
        EXPECT_TRUE(traced) << c.message;
    }
    InitParams unknownChart = Params(8, 77, 142, work.Wide());
    bool traced = false;
    EXPECT_EQ(MessageOf([&] { CTesk1 chart(unknownChart); }, traced),
              "TSKG_CreateModule error: 4100");
}

TEST(Tesk1Adapter, RatesLinesAgainstTheChart)
{
    TempFolder work;
    const chartsheet::ChartSheet sheet = Sheet(2);
    // Chart 2 has no correction row: the ideal measurement is exact.
    CTesk1 chart(Params(8, 2, 142, work.Wide()));
    const SpectrumList line3 = MeasureLine(sheet, 1, 3);
    EXPECT_EQ(chart.ValidateMeasureResult(DescriptorsOf(RecordsOf(line3, 3, 8))), 1);
    EXPECT_EQ(chart.ValidateMeasureResult(DescriptorsOf(RecordsOf(line3, 4, 8))), 2);
    // Only the sixth spectrum, patch 13, is spoilt. Each sample moves 40 across the middle, so 70
    // becomes 30 and 20 becomes 60; one such patch is enough to reject the line.
    SpectrumList smudged = line3;
    for (float& sample : smudged[5])
        sample = sample > 50 ? sample - 40 : sample + 40;
    EXPECT_EQ(chart.ValidateMeasureResult(DescriptorsOf(RecordsOf(smudged, 3, 8))), 3);
    // The remaining patches are all correct, but a line without its last patch counts as rejected
    // too.
    EXPECT_EQ(chart.ValidateMeasureResult(
                  DescriptorsOf(RecordsOf(SpectrumList(line3.begin(), line3.end() - 1), 3, 8))),
              3);
    // The same records were rated 1 above. A failure status from the library comes back as the
    // rating 3 and is not raised as an exception.
    ScopedFaults faults("TSKG_ValidateMeasureResult=9");
    EXPECT_EQ(chart.ValidateMeasureResult(DescriptorsOf(RecordsOf(line3, 3, 8))), 3);
}

// A chart reader's row: one patch of every line, all at one position.
TEST(Tesk1Adapter, RatesReaderRowsAgainstTheChart)
{
    TempFolder work;
    const chartsheet::ChartSheet sheet = Sheet(4);
    CTesk1 chart(Params(7, 4, 101, work.Wide()));
    // Labels the records with position but fills them with the reference colours of
    // measuredPosition, so two different arguments imitate a row read at the wrong place. Find's
    // result is used unchecked: both the line and measuredPosition must exist on page 0.
    const auto rowAt = [&](int position, int measuredPosition) {
        std::vector<MeasureRecord> records;
        for (int line = 0; line < sheet.LineCount(); ++line) {
            Spectrum spectrum{};
            const auto& reference = sheet.Find(0, line, measuredPosition)->reference;
            std::copy(reference.begin(), reference.end(), spectrum.begin());
            records.push_back({line, position, spectrum});
        }
        return records;
    };
    EXPECT_EQ(chart.ValidateMeasureResult(DescriptorsOf(rowAt(5, 5))), 1);
    EXPECT_EQ(chart.ValidateMeasureResult(DescriptorsOf(rowAt(5, 6))), 2);
    std::vector<MeasureRecord> lineTwice = rowAt(5, 5);
    lineTwice.back().line = 0;
    EXPECT_EQ(chart.ValidateMeasureResult(DescriptorsOf(lineTwice)), 3);
    std::vector<MeasureRecord> lineMissing = rowAt(5, 5);
    lineMissing.pop_back();
    EXPECT_EQ(chart.ValidateMeasureResult(DescriptorsOf(lineMissing)), 3);
}

TEST(Tesk1Adapter, CorrectionIsAppliedForTheI1Pro3Only)
{
    // Exact comparison of floats works here because the table's values are only copied, never
    // calculated with. Types 8 and 9 have rows; types 7 and 10 get gains of 1 and offsets of 0,
    // which change nothing, and so does type 8 when the last argument is 124.
    const ColourCorrection row = CorrectionFor(8, 8, 142);
    EXPECT_EQ(row.gains, (std::array<float, 3>{0.976f, 0.978f, 0.977f}));
    EXPECT_EQ(row.offsets, (std::array<float, 3>{0.421f, -0.290f, 0.224f}));
    EXPECT_EQ(CorrectionFor(9, 2, 101).offsets[0], 0.426f);
    for (int type : {7, 10}) {
        EXPECT_EQ(CorrectionFor(type, 8, 142).gains, (std::array<float, 3>{1, 1, 1}));
        EXPECT_EQ(CorrectionFor(type, 8, 142).offsets, (std::array<float, 3>{0, 0, 0}));
    }
    EXPECT_EQ(CorrectionFor(8, 8, 124).gains[0], 1.0f);

    // A line off by the correction's own amount is rejected uncorrected and
    // accepted once the chart library applies the gains and offsets.
    TempFolder work;
    const chartsheet::ChartSheet sheet = Sheet(8);
    // The inverse of the first gain and offset, enlarged by 6 percent. A sample of 50 becomes (50
    // - 0.421) / 0.976 = 50.798, then 53.846 after the factor 1.06.
    SpectrumList skewed = MeasureLine(sheet, 0, 1);
    for (Spectrum& spectrum : skewed)
        for (float& sample : spectrum)
            sample = (sample - 0.421f) / 0.976f * 1.06f;
    CTesk1 corrected(Params(8, 8, 142, work.Wide()));
    CTesk1 plain(Params(10, 8, 142, work.Wide()));
    EXPECT_EQ(plain.ValidateMeasureResult(DescriptorsOf(RecordsOf(skewed, 1, 0))), 3);
    // Takes the 6 percent out again and leaves just the inverse correction: 50.798 * 0.976 + 0.421
    // gives back 50, which is what the chart of type 8 has to arrive at.
    for (Spectrum& spectrum : skewed)
        for (float& sample : spectrum)
            sample /= 1.06f;
    EXPECT_EQ(corrected.ValidateMeasureResult(DescriptorsOf(RecordsOf(skewed, 1, 0))), 1);
}

TEST(Tesk1Adapter, GeneratesACidIntoZeroedOrPrefilledBytes)
{
    TempFolder work;
    const chartsheet::ChartSheet sheet = Sheet(1);
    const std::vector<MeasureRecord> records = WholeChart(sheet);
    std::vector<std::uint8_t> first;
    {
        // The block ends this chart before the second one is made; only its bytes are kept, as the
        // reference for the rest of the test.
        CTesk1 chart(Params(8, 1, 142, work.Wide()));
        first = chart.GenerateCidBinary(DescriptorsOf(records));
    }
    ASSERT_EQ(first.size(), tesk1sim::CidSize(6));
    EXPECT_GE(IntAt(first, 0), 2024);
    EXPECT_EQ(static_cast<std::uint32_t>(IntAt(first, tesk1sim::kCidMagicOffset)),
              tesk1sim::kCidMagic);
    // No CID file was given, so the bytes that the library leaves alone must show the zeros the
    // adapter started from.
    for (std::size_t i = 0; i < tesk1sim::kCidCarriedSize; ++i)
        EXPECT_EQ(first[tesk1sim::kCidCarriedOffset + i], 0);

    // The Init line's CID file is the starting point of the next CID: bytes
    // the library does not write survive, and so do unmeasured patches.
    std::vector<std::uint8_t> prefilled = first;
    // Rising values that are not zero, so that both cleared and shifted bytes would be noticed.
    for (std::size_t i = 0; i < tesk1sim::kCidCarriedSize; ++i)
        prefilled[tesk1sim::kCidCarriedOffset + i] = static_cast<std::uint8_t>(0xA0 + i);
    WriteBytes(work.File(L"old.cid"), prefilled);
    InitParams params = Params(8, 1, 142, work.Wide());
    params.cidFilePath = work.File(L"old.cid");
    CTesk1 chart(params);
    // Passes only the first three records. The other patches can then come from nowhere but the
    // old file.
    const std::vector<MeasureRecord> half(records.begin(), records.begin() + 3);
    const std::vector<std::uint8_t> next = chart.GenerateCidBinary(DescriptorsOf(half));
    ASSERT_EQ(next.size(), first.size());
    EXPECT_TRUE(std::equal(next.begin() + tesk1sim::kCidCarriedOffset,
                           next.begin() + tesk1sim::kCidHeaderSize,
                           prefilled.begin() + tesk1sim::kCidCarriedOffset));
    // The whole body equals the first CID: the three patches written again hold the same
    // measurements, and the others were carried over.
    EXPECT_TRUE(std::equal(next.begin() + tesk1sim::kCidHeaderSize, next.end(),
                           first.begin() + tesk1sim::kCidHeaderSize));
}

TEST(Tesk1Adapter, CidFailuresAreRaisedTheirOwnWay)
{
    TempFolder work;
    const chartsheet::ChartSheet sheet = Sheet(1);
    const std::vector<MeasureRecord> records = WholeChart(sheet);
    CTesk1 chart(Params(8, 1, 142, work.Wide()));
    {
        // Set after the chart is built, so that the fault meets GenerateCidBinary and not the
        // constructor. The status is thrown as a bare std::int32_t, which MessageOf does not
        // catch; hence the handler written out here.
        ScopedFaults faults("TSKG_GetContainerSize=0x7f");
        try {
            chart.GenerateCidBinary(DescriptorsOf(records));
            // Without this line the test would pass if nothing were thrown.
            ADD_FAILURE() << "nothing raised";
        } catch (std::int32_t code) {
            EXPECT_EQ(code, 0x7f);
        }
    }
    // A failure of the generating call itself, unlike one of the size query, arrives as a traced
    // exception with the status in its message.
    ScopedFaults faults("TSKG_GenerateCidBinary=-9");
    bool traced = false;
    EXPECT_EQ(MessageOf([&] { chart.GenerateCidBinary(DescriptorsOf(records)); }, traced),
              "TSKG_GenerateCidBinary failed: -9");
    EXPECT_TRUE(traced);
}
