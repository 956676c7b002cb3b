// Colour-correction gains and offsets the chart library applies to the
// measurements of the X-Rite instruments, chosen by chart and model.
#pragma once

#include <array>

struct ColourCorrection {
    std::array<float, 3> gains{1.0f, 1.0f, 1.0f};
    std::array<float, 3> offsets{0.0f, 0.0f, 0.0f};
};

// Gains 1 and offsets 0 for every combination the table does not name.
ColourCorrection CorrectionFor(int instrumentType, int chartNumber, int modelCode);
