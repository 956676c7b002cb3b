// A printer's name as a request gave it and as the system takes it, converted
// once where the request comes in: every operation of the request then uses
// the one conversion.
#pragma once

#include "base/TextConversion.h"

#include <string>

namespace Sotal {

struct PrinterName {
    explicit PrinterName(const std::string& requested)
        : utf8(requested), system(Utf8ToSystem(requested))
    {
    }
    std::string utf8;   // as the request gave it, for the log
    std::string system; // in the system code page, for the spooler and the library
};

} // namespace Sotal
