/*
 * Compares the reference tables with fixed colour values and checks how the references of one
 * chart line are drawn from them. Line and patch indexes wrap at ten and eight, and the slots past
 * the patch count stay zero.
 */
#include "backends/rm40/ReferenceColours.h"

#include <gtest/gtest.h>

namespace {

void ExpectPatch(const ReferencePatch& patch, float l, float a, float b)
{
    EXPECT_FLOAT_EQ(patch[0], l);
    EXPECT_FLOAT_EQ(patch[1], a);
    EXPECT_FLOAT_EQ(patch[2], b);
}

} // namespace

TEST(ReferenceColours, TablesAsPrinted)
{
    const ReferenceTable& a = ReferenceTableOf(101);
    const ReferenceTable& b = ReferenceTableOf(142);
    ExpectPatch(a[0][0], 44.7f, 64.7f, 7.6f);
    ExpectPatch(a[0][2], 70.023f, 52.237f, -15.639f);
    ExpectPatch(a[4][6], 39.776f, 2.507f, 4.724f);
    ExpectPatch(a[9][7], 61.381f, 0.428f, 4.357f);
    ExpectPatch(b[0][0], 58.1f, 60.9f, -16.2f);
    ExpectPatch(b[3][7], 93.895f, -0.173f, -3.981f);
    ExpectPatch(b[9][7], 67.241f, -0.081f, 5.259f);
    // A model number without a table gets that of 142. Comparing addresses shows it is the same
    // table, not an equal copy.
    EXPECT_EQ(&ReferenceTableOf(0), &b);
}

TEST(ReferenceColours, LineOfThreePatches)
{
    const auto line = LineReferencesOf(101, 0, 3);
    // The references are table floats widened to double, so the expected values keep their f
    // suffix. The double 44.7 differs from 44.7f by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(line[0][0], 44.7f);
    EXPECT_DOUBLE_EQ(line[1][1], -24.006f);
    EXPECT_DOUBLE_EQ(line[2][2], -15.639f);
    for (std::size_t i = 3; i < line.size(); ++i)
        EXPECT_EQ(line[i], (IRM40EventHandler::LabColour{0, 0, 0})) << i;
}

TEST(ReferenceColours, BeyondTheTablesLinesAndPatchesRepeat)
{
    const ReferenceTable& a = ReferenceTableOf(101);
    // The eleventh line is the first again, the fifteenth the fifth.
    EXPECT_EQ(LineReferencesOf(101, 10, 8), LineReferencesOf(101, 0, 8));
    EXPECT_EQ(LineReferencesOf(101, 14, 8), LineReferencesOf(101, 4, 8));
    // Patches beyond the eighth start again at the line's first.
    const auto long_line = LineReferencesOf(101, 2, 18);
    for (int i = 0; i < 18; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(long_line[static_cast<std::size_t>(i)][c], a[2][i % 8][c]) << i;
    // No more patches than the mode holds, and none for nonsense counts.
    const auto full = LineReferencesOf(101, 0, 100);
    // A count of 100 is cut to the slots there are; slot 23 takes patch 23 % 8 = 7.
    EXPECT_DOUBLE_EQ(full[23][0], a[0][7][0]);
    EXPECT_EQ(LineReferencesOf(101, -1, -5), IRM40EventHandler::LineReferences{});
}
