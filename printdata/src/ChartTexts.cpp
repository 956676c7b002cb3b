/*
 * Copies five consecutive request fields into the text slots and empties one when the spectrometer
 * file or device kind asks for it. Fill must come before ApplyRequestRules, or it writes the
 * emptied slot again.
 */
#include "printdata/ChartTexts.h"

#include <cstring>

namespace printdata {

void CChartTexts::Fill(const Fields& fields)
{
    for (std::size_t i = 0; i < kChartTextFieldCount; ++i) {
        fields.at(kFirstChartText + i).CopyTo(block_.slots[i]);
    }
}

void CChartTexts::Clear(std::size_t slot)
{
    if (slot >= kLumo1TextSlots) {
        return;
    }
    std::memset(block_.slots[slot], 0, sizeof block_.slots[slot]);
}

void CChartTexts::ApplyRequestRules(const Fields& fields)
{
    if (fields.at(kSpectrometerFile).Wide() == L"2" || fields.at(kDeviceKind).Wide() == L"8") {
        Clear(kOptionalSlot);
    }
}

} // namespace printdata
