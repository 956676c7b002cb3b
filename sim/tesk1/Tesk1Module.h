// One module of the chart library stand-in: the chart of the module's chart
// number and everything the exports compute from it.
#pragma once

#include "ChartSheet.h"
#include <contracts/Tesk1Library.h>

#include <array>
#include <cstdint>

namespace tesk1sim {

// Status codes of the stand-in (see sim/README.md).
enum StatusCode : std::int32_t {
    kBadArgument = 0x1001,
    kUnknownModule = 0x1002,
    kBadModuleParams = 0x1003,
    kChartUnavailable = 0x1004,
    kChartCountMismatch = 0x1005,
    kBadParameterBlock = 0x1006,
    kCidSizeMismatch = 0x1007,
    kForeignCid = 0x1008,
    kOutsideChart = 0x1009,
    kNotACid = 0x100A,
    kBadMode = 0x100B,
};

// Mean absolute difference, in percent points of reflectance, up to which a
// corrected measurement matches a reference spectrum.
constexpr float kMatchTolerance = 4.0f;

class Tesk1Module {
public:
    Tesk1Module(const tesk1::ModuleParams& params, chartsheet::ChartSheet sheet);

    std::int32_t CidSize() const;
    std::int32_t PatchCount() const { return sheet_.PatchCount(); }

    tesk1::Status FillChartInformation(tesk1::ChartInformation& info) const;
    tesk1::Status Validate(const tesk1::ParameterBlock& block, std::int32_t& verdict) const;
    tesk1::Status GenerateCid(const tesk1::CidDate& date, const tesk1::ParameterBlock& block,
                              tesk1::ByteBuffer& cid) const;

    // Works on any CID of this format, with or without a module.
    static tesk1::Status ReadHeader(const tesk1::ByteBuffer& cid, tesk1::CidHeader& header);

private:
    using Colour = std::array<float, 3>;

    // Every measured patch matches the patch of the page at line and
    // position; a negative line or position: the record's own.
    bool AllMatch(const tesk1::ParameterBlock& block, int page, int line, int position) const;
    bool LineMatches(const tesk1::ParameterBlock& block, int page, int line) const;
    // A chart reader's row: one patch of every line of a page, all at one
    // position. Verdict 1, 2 (it matches another position of the page) or 3.
    bool IsReaderRow(const tesk1::ParameterBlock& block, int page) const;
    std::int32_t ReaderRowVerdict(const tesk1::ParameterBlock& block, int page) const;
    bool PositionMatches(const tesk1::ParameterBlock& block, int page, int position) const;
    static chartsheet::Spectrum Corrected(const float* spectrum, const float* gains,
                                          const float* offsets);
    static Colour BandMeans(const chartsheet::Spectrum& spectrum);

    int chartNumber_;
    int modelCode_;
    // The samples the module's instrument measures, compared in a rating.
    int firstSample_;
    int lastSample_;
    chartsheet::ChartSheet sheet_;
};

} // namespace tesk1sim
