/*
 * Picks three gains and three offsets by a linear search of a small constant table, after ruling
 * out the instruments that get no correction.
 */
#include "chartlib/CorrectionTable.h"

namespace {

struct CorrectionRow {
    int chartNumber;
    int modelCode;
    ColourCorrection correction;
};

const CorrectionRow kRows[] = {
    {1, 101, {{0.986f, 0.988f, 0.976f}, {-0.049f, -0.104f, 0.426f}}},
    {2, 101, {{0.984f, 0.990f, 0.977f}, {0.426f, -0.104f, 0.390f}}},
    {3, 101, {{0.973f, 0.981f, 0.972f}, {0.462f, -0.108f, 0.252f}}},
    {8, 142, {{0.976f, 0.978f, 0.977f}, {0.421f, -0.290f, 0.224f}}},
    {8, 101, {{0.975f, 0.981f, 0.972f}, {0.511f, -0.074f, 0.319f}}},
};

} // namespace

ColourCorrection CorrectionFor(int instrumentType, int chartNumber, int modelCode)
{
    // Only the i1Pro3, by hand or on the table, needs correcting.
    if (instrumentType != 8 && instrumentType != 9)
        return {};
    // Both keys must match: chart 8 with model 142 finds its row, chart 3 with model 142 finds
    // none.
    for (const CorrectionRow& row : kRows)
        if (row.chartNumber == chartNumber && row.modelCode == modelCode)
            return row.correction;
    return {};
}
