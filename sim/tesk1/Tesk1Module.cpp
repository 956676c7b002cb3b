/*
 * Answers the library's calls for one loaded chart sheet: it lists the patches, judges measured
 * lines and writes the CID. Measurements take one path in both uses: gains and offsets correct the
 * raw spectrum, which is then compared with the sheet's references for a verdict or reduced to
 * three band means for the CID. The module's own data does not change after construction; the
 * fault plan is asked anew on each call, so the patch count can change with it. Callers fetch
 * sizes and counts first, because the later calls refuse a block or buffer that does not fit them.
 */
#include "Tesk1Module.h"

#include "CidFormat.h"
#include "FaultPlan.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace tesk1sim {

namespace {

// Samples 0..11 (380-490 nm) are the blue band, 12..21 (500-590 nm) green,
// 22..35 (600-730 nm) red; gains and offsets come as red, green, blue.
int ChannelOf(int sample)
{
    return sample < 12 ? 2 : (sample < 22 ? 1 : 0);
}

void PutInt(std::uint8_t* bytes, std::size_t offset, std::uint32_t value)
{
    // Shifting gives the same bytes on any host: kCidMagic 0x31434B54 is stored as 54 4B 43 31,
    // which reads "TKC1".
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetInt(const std::uint8_t* bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

void PutFloat(std::uint8_t* bytes, std::size_t offset, float value)
{
    std::uint32_t raw = 0;
    // Copies the bit pattern rather than converting the number: 1.0f becomes 0x3F800000, stored as
    // 00 00 80 3F.
    std::memcpy(&raw, &value, sizeof raw);
    PutInt(bytes, offset, raw);
}

// The RM-40 (instrument type 10) measures 400 nm to 700 nm only, samples 2
// to 32; the X-Rite instruments measure all 36.
constexpr int kRm40 = 10;
// Samples are 10 nm apart from 380 nm: 380 + 2 * 10 = 400 and 380 + 32 * 10 = 700.
constexpr int kRm40FirstSample = 2;
constexpr int kRm40LastSample = 32;

float MeanDifference(const chartsheet::Spectrum& a, const chartsheet::Spectrum& b, int first,
                     int last)
{
    float sum = 0;
    for (int k = first; k <= last; ++k)
        sum += std::fabs(a[k] - b[k]);
    // Both ends are included, so samples 2 to 32 divide by 31.
    return sum / static_cast<float>(last - first + 1);
}

} // namespace

// The sample range is settled here once from the instrument type; AllMatch compares nothing
// outside it.
Tesk1Module::Tesk1Module(const tesk1::ModuleParams& params, chartsheet::ChartSheet sheet)
    : chartNumber_(params.chartNumber), modelCode_(params.modelCode),
      firstSample_(params.instrumentType == kRm40 ? kRm40FirstSample : 0),
      lastSample_(params.instrumentType == kRm40 ? kRm40LastSample : chartsheet::kSamples - 1),
      sheet_(std::move(sheet))
{
}

// Counts every patch of the sheet, not PatchCount(), so the CID keeps its size when the ShortPage
// fault hides a line.
std::int32_t Tesk1Module::CidSize() const
{
    return static_cast<std::int32_t>(tesk1sim::CidSize(sheet_.Patches().size()));
}

bool Tesk1Module::LeftOut(const chartsheet::SheetPatch& patch) const
{
    // Pages count from 0 in the sheet, so the last one is size minus 1.
    return FaultPlan::Current()->Chart() == ChartFault::ShortPage &&
           patch.page == static_cast<int>(sheet_.Pages().size()) - 1 &&
           patch.line == sheet_.LineCount() - 1;
}

// Must skip the same patches as FillChartInformation, which writes one entry for each patch
// counted here.
std::int32_t Tesk1Module::PatchCount() const
{
    std::int32_t count = 0;
    for (const chartsheet::SheetPatch& patch : sheet_.Patches())
        count += LeftOut(patch) ? 0 : 1;
    return count;
}

// Fills the caller's entries in sheet order, with pages counted from 1, and then distorts some of
// them if the fault plan asks for it. A null entry stops the filling with kBadArgument, and the
// entries before it stay written.
tesk1::Status Tesk1Module::FillChartInformation(tesk1::ChartInformation& info) const
{
    if (info.count != PatchCount())
        return kChartCountMismatch;
    if (info.entries == nullptr)
        return kBadArgument;
    const ChartFault fault = FaultPlan::Current()->Chart();
    // Success without a word about the patches: the caller's entries stay
    // as they were handed over.
    if (fault == ChartFault::Unfilled)
        return 0;
    const auto& patches = sheet_.Patches();
    std::size_t filled = 0;
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const chartsheet::SheetPatch& patch = patches[i];
        // A chart whose last page has a line fewer than the others.
        if (LeftOut(patch))
            continue;
        // filled advances only for patches that are reported, so the entries have no gap where a
        // line was left out.
        tesk1::PatchEntry* entry = info.entries[filled++];
        if (entry == nullptr)
            return kBadArgument;
        *entry =
            tesk1::PatchEntry{patch.page + 1, patch.line, patch.position, 0, patch.colourCode, 0};
        // An inconsistent chart for tests: a page number below 1, or a last
        // page whose patch positions do not go beyond those before it.
        if (fault == ChartFault::PageZero && i == 0)
            entry->page = 0;
        // If the last page begins at position 10, all its patches are reported at 9, a position
        // before its own start.
        if (fault == ChartFault::Coordinate &&
            patch.page == static_cast<int>(sheet_.Pages().size()) - 1)
            entry->position = sheet_.Pages()[patch.page].firstPosition - 1;
        // Or a first page of 65537 lines by 65536 patches, more codes than a
        // 32-bit size counts.
        if (fault == ChartFault::Oversized && i == 0) {
            // Indexes count from 0, so these mean 65537 lines by 65536 patches: 4,295,032,832,
            // just past the 4,294,967,296 values of 32 bits.
            entry->line = 0x10000;
            entry->position = 0xFFFF;
        }
        // Or a line index at the end of the int range.
        if (fault == ChartFault::LastLine && i == 0)
            entry->line = 0x7FFFFFFF;
        // Or a first page of 46,000 lines by 46,000 patches: within the int
        // range, but 2.1 billion colour codes for a handful of entries.
        if (fault == ChartFault::Vast && i == 0) {
            // 46,000 times 46,000 is 2,116,000,000, still below the int limit of 2,147,483,647.
            entry->line = 45999;
            entry->position = 45999;
        }
    }
    return 0;
}

chartsheet::Spectrum Tesk1Module::Corrected(const float* spectrum, const float* gains,
                                            const float* offsets)
{
    chartsheet::Spectrum out{};
    for (int k = 0; k < chartsheet::kSamples; ++k) {
        const int channel = ChannelOf(k);
        // With gain 1.1 and offset -0.5 a sample of 50 becomes 54.5.
        out[k] = gains[channel] * spectrum[k] + offsets[channel];
    }
    return out;
}

// Averages the samples of each band and returns red, green, blue, the order in which the CID
// stores them. With 36 samples the counts are 14, 10 and 12, so no division by zero arises.
Tesk1Module::Colour Tesk1Module::BandMeans(const chartsheet::Spectrum& spectrum)
{
    Colour sums{};
    Colour counts{};
    for (int k = 0; k < chartsheet::kSamples; ++k) {
        sums[ChannelOf(k)] += spectrum[k];
        counts[ChannelOf(k)] += 1;
    }
    return Colour{sums[0] / counts[0], sums[1] / counts[1], sums[2] / counts[2]};
}

// Compares each measured patch with the sheet's reference at a given place. A negative line or
// position means "take the descriptor's own", which lets LineMatches replace the line and
// PositionMatches the position. Descriptors and spectra must be non-null, as Validate has checked.
bool Tesk1Module::AllMatch(const tesk1::ParameterBlock& block, int page, int line,
                           int position) const
{
    for (int i = 0; i < block.count; ++i) {
        const tesk1::MeasureDescriptor& d = *block.descriptors[i];
        const chartsheet::SheetPatch* expected =
            sheet_.Find(page, line < 0 ? d.line : line, position < 0 ? d.patch : position);
        // A place the sheet does not have counts as a mismatch, not as an error.
        if (expected == nullptr)
            return false;
        const auto measured = Corrected(d.spectrum, block.gains, block.offsets);
        // Written as a negated "<=" so that a NaN in the measurement fails the match; a plain ">"
        // would let it through.
        if (!(MeanDifference(measured, expected->reference, firstSample_, lastSample_) <=
              kMatchTolerance))
            return false;
    }
    return true;
}

bool Tesk1Module::LineMatches(const tesk1::ParameterBlock& block, int page, int line) const
{
    return AllMatch(block, page, line, -1);
}

// Tells whether the block is one patch position measured across all lines of the page. The block
// must not be empty: the count test sees to that before the first descriptor is read.
bool Tesk1Module::IsReaderRow(const tesk1::ParameterBlock& block, int page) const
{
    const int lineCount = sheet_.Pages()[page].lineCount;
    // A one-line chart's row is also its line's first patch: a line it is.
    if (block.count != lineCount || lineCount < 2)
        return false;
    const int position = block.descriptors[0]->patch;
    std::vector<bool> seen(lineCount, false);
    for (int i = 0; i < block.count; ++i) {
        const tesk1::MeasureDescriptor& d = *block.descriptors[i];
        // The range tests come before seen[d.line], which they keep within bounds. As the count
        // equals lineCount, a block without repeats covers every line once.
        if (d.patch != position || d.line < 0 || d.line >= lineCount || seen[d.line])
            return false;
        seen[d.line] = true;
    }
    return true;
}

bool Tesk1Module::PositionMatches(const tesk1::ParameterBlock& block, int page, int position) const
{
    return AllMatch(block, page, -1, position);
}

// Verdict 1 means the row matches the position it claims, 2 that it matches another position of
// the same page, 3 that it matches none.
std::int32_t Tesk1Module::ReaderRowVerdict(const tesk1::ParameterBlock& block, int page) const
{
    const int position = block.descriptors[0]->patch;
    if (PositionMatches(block, page, position))
        return 1;
    const chartsheet::SheetPage& layout = sheet_.Pages()[page];
    for (int other = layout.firstPosition; other < layout.firstPosition + layout.patchesPerLine;
         ++other)
        if (other != position && PositionMatches(block, page, other))
            return 2;
    return 3;
}

// Judges a full line, or a reader's row, against the sheet. Verdict 1 is a match where the block
// claims to be, 2 a match elsewhere on the same page, and 3 everything else, including an
// incomplete or mixed block. A status other than 0 is kept for malformed blocks and leaves the
// verdict unwritten.
tesk1::Status Tesk1Module::Validate(const tesk1::ParameterBlock& block, std::int32_t& verdict) const
{
    // The block's first field holds the samples per spectrum here, while GenerateCid wants the
    // colour values per patch in the same field.
    if (block.first != tesk1::kSpectrumSamples || block.count < 0 || block.gains == nullptr ||
        block.offsets == nullptr || (block.count > 0 && block.descriptors == nullptr))
        return kBadParameterBlock;
    for (int i = 0; i < block.count; ++i)
        if (block.descriptors[i] == nullptr || block.descriptors[i]->spectrum == nullptr)
            return kBadArgument;
    // A forced verdict comes after the block checks, so a malformed block is still refused.
    if (auto forced = FaultPlan::Current()->Verdict()) {
        verdict = *forced;
        return 0;
    }
    // Set before the early returns below, each of which leaves it as the answer.
    verdict = 3;
    if (block.count == 0)
        return 0;
    const int line = block.descriptors[0]->line;
    const int page = sheet_.PageOfPosition(block.descriptors[0]->patch);
    // Rows are tried before lines: a row would fail the line tests below, by its count or by its
    // changing line numbers, and end with verdict 3.
    if (page >= 0 && IsReaderRow(block, page)) {
        verdict = ReaderRowVerdict(block, page);
        return 0;
    }
    if (page < 0 || block.count != sheet_.Pages()[page].patchesPerLine)
        return 0;
    // Every patch of the line once, all on one line of one page.
    std::vector<bool> seen(block.count, false);
    const int first = sheet_.Pages()[page].firstPosition;
    for (int i = 0; i < block.count; ++i) {
        const tesk1::MeasureDescriptor& d = *block.descriptors[i];
        // Positions run on across pages, so on a page that begins at 20, patch 23 is column 3.
        const int column = d.patch - first;
        if (d.line != line || column < 0 || column >= block.count || seen[column])
            return 0;
        seen[column] = true;
    }
    if (LineMatches(block, page, line)) {
        verdict = 1;
        return 0;
    }
    // The claimed line did not match, so the page's other lines are tried to tell a line read in
    // the wrong place from a bad measurement.
    for (int other = 0; other < sheet_.Pages()[page].lineCount; ++other) {
        if (other != line && LineMatches(block, page, other)) {
            verdict = 2;
            return 0;
        }
    }
    return 0;
}

// Writes header and colours into the caller's buffer. Every check comes before the first write, so
// a refused call leaves the buffer as it was.
tesk1::Status Tesk1Module::GenerateCid(const tesk1::CidDate& date,
                                       const tesk1::ParameterBlock& block,
                                       tesk1::ByteBuffer& cid) const
{
    if (block.first != kCidValuesPerPatch || block.count != PatchCount() ||
        block.gains == nullptr || block.offsets == nullptr ||
        (block.count > 0 && block.descriptors == nullptr))
        return kBadParameterBlock;
    if (cid.bytes == nullptr || cid.size != static_cast<std::uint32_t>(CidSize()))
        return kCidSizeMismatch;
    std::uint8_t* bytes = cid.bytes;
    // A buffer with any byte other than zero counts as an earlier CID and must then prove to
    // belong to this chart; an all-zero one is taken as new.
    bool prefilled = false;
    for (std::uint32_t i = 0; i < cid.size && !prefilled; ++i)
        prefilled = bytes[i] != 0;
    // Date and model code are not compared, so a CID made at another time or for another model can
    // be updated; both are overwritten below.
    if (prefilled &&
        (GetInt(bytes, kCidMagicOffset) != kCidMagic ||
         GetInt(bytes, kCidChartOffset) != static_cast<std::uint32_t>(chartNumber_) ||
         GetInt(bytes, kCidPatchCountOffset) != static_cast<std::uint32_t>(sheet_.PatchCount())))
        return kForeignCid;
    const int lines = sheet_.LineCount();
    const int positions = sheet_.PositionCount();
    // A pass of its own, so that a bad descriptor late in the block is found before any colour is
    // written.
    for (int i = 0; i < block.count; ++i) {
        const tesk1::MeasureDescriptor* d = block.descriptors[i];
        if (d == nullptr)
            continue; // not measured: the pre-filled colour stays
        if (d->spectrum == nullptr || d->line < 0 || d->line >= lines || d->patch < 0 ||
            d->patch >= positions)
            return kOutsideChart;
    }
    for (int i = 0; i < block.count; ++i) {
        const tesk1::MeasureDescriptor* d = block.descriptors[i];
        if (d == nullptr)
            continue;
        const Colour colour = BandMeans(Corrected(d->spectrum, block.gains, block.offsets));
        const std::size_t slot = static_cast<std::size_t>(d->patch) * lines + d->line;
        for (std::size_t c = 0; c < 3; ++c)
            PutFloat(bytes, kCidHeaderSize + slot * kCidPatchRecordSize + 4 * c, colour[c]);
    }
    for (std::size_t v = 0; v < 6; ++v)
        PutInt(bytes, kCidDateOffset + 4 * v, static_cast<std::uint32_t>(date.values[v]));
    // The marks that ReadHeader and a later pre-filled call look for. The 16 bytes from offset 40
    // are passed over on purpose, so they survive.
    PutInt(bytes, kCidMagicOffset, kCidMagic);
    PutInt(bytes, kCidChartOffset, static_cast<std::uint32_t>(chartNumber_));
    PutInt(bytes, kCidModelOffset, static_cast<std::uint32_t>(modelCode_));
    // The CID's slots are the sheet's, whatever the chart information left out.
    PutInt(bytes, kCidPatchCountOffset, static_cast<std::uint32_t>(sheet_.PatchCount()));
    return 0;
}

// Reads the header from the bytes alone, without a module, and leaves the caller's header
// untouched unless the buffer is accepted.
tesk1::Status Tesk1Module::ReadHeader(const tesk1::ByteBuffer& cid, tesk1::CidHeader& header)
{
    // The size test stands before GetInt, which checks no bounds itself.
    if (cid.bytes == nullptr || cid.size < kCidHeaderSize ||
        GetInt(cid.bytes, kCidMagicOffset) != kCidMagic)
        return kNotACid;
    const std::uint32_t patches = GetInt(cid.bytes, kCidPatchCountOffset);
    // Dividing first bounds the count, so the product in CidSize cannot overflow. A size of 80
    // allows (80 - 56) / 12 = 2 patches, and the second test then wants the size to fit exactly.
    if (patches > (cid.size - kCidHeaderSize) / kCidPatchRecordSize ||
        tesk1sim::CidSize(patches) != cid.size)
        return kNotACid;
    header = tesk1::CidHeader{};
    // Lists the date fields in the order of the six stored values, year to second, so that one
    // loop can fill them.
    std::int32_t* date[6] = {&header.year, &header.month,  &header.day,
                             &header.hour, &header.minute, &header.second};
    for (std::size_t v = 0; v < 6; ++v)
        *date[v] = static_cast<std::int32_t>(GetInt(cid.bytes, kCidDateOffset + 4 * v));
    header.chartNumber = static_cast<std::int32_t>(GetInt(cid.bytes, kCidChartOffset));
    header.modelCode = static_cast<std::int32_t>(GetInt(cid.bytes, kCidModelOffset));
    header.patchCount = static_cast<std::int32_t>(patches);
    return 0;
}

} // namespace tesk1sim
