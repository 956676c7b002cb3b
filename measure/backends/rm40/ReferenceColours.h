// The reference colours the RM-40 is armed with for each line: two tables of
// 10 lines of 8 patches, table A for model code 101 and table B for every
// other model.
#pragma once

#include "base/InstrumentEventHandlers.h"

#include <array>

inline constexpr int kReferenceLines = 10;
inline constexpr int kReferencePatches = 8;

using ReferencePatch = std::array<float, 3>; // L*, a*, b*
using ReferenceLine = std::array<ReferencePatch, kReferencePatches>;
using ReferenceTable = std::array<ReferenceLine, kReferenceLines>;

// The table of a model: A for 101, B otherwise.
const ReferenceTable& ReferenceTableOf(int modelCode);

// The reference colours of the line with this index (lines already accepted
// on the page) for patchCount patches. The tables hold 10 lines of 8; beyond
// them the lines repeat (the eleventh line is the first again) and so do the
// patches of a line (the ninth patch is the line's first again), so a longer
// chart still carries colours of the same kind. At most as many patches as
// the array holds are filled; the rest stay zero.
IRM40EventHandler::LineReferences LineReferencesOf(int modelCode, int lineIndex, int patchCount);
