// A measured spectrum and the patch it belongs to.
#pragma once

#include <array>
#include <vector>

// 36 samples, 380 nm to 730 nm in steps of 10 nm, as the instruments deliver
// them; only the chart library interprets the values.
using Spectrum = std::array<float, 36>;
static_assert(sizeof(Spectrum) == 144);

// The spectra of one measured line, as a back-end hands them over.
using SpectrumList = std::vector<Spectrum>;

struct MeasureRecord {
    int line = 0;
    int patch = 0;
    Spectrum spectrum{};
};
static_assert(sizeof(MeasureRecord) == 152);
