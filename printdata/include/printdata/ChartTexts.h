// The block of texts printed on a chart, filled from a CreateChart request.
#pragma once

#include <cstddef>

#include "printdata/RequestFields.h"
#include <contracts/Lumo1Library.h>

namespace printdata {

class CChartTexts {
public:
    // The slot a request empties when it names spectrometer file "2" or
    // device kind "8".
    static constexpr std::size_t kOptionalSlot = 3;

    CChartTexts() = default;
    virtual ~CChartTexts() = default;

    // Slots 0 to 4 from the request's chart text fields, each converted to the
    // user's code page; the other slots stay empty. Raises
    // traced::out_of_range "Buffer size error." for a text longer than 64
    // bytes. The request must carry all chart text fields.
    void Fill(const Fields& fields);
    void Clear(std::size_t slot);
    // Empties the optional slot when the request asks for that.
    void ApplyRequestRules(const Fields& fields);

    const Lumo1ChartTexts& Block() const { return block_; }

private:
    Lumo1ChartTexts block_{};
};

} // namespace printdata
