// The version and date of the GetPrinterVersion answer, from the firmware
// version text the printer gave.
#pragma once

#include <string>

namespace pressbridge {

struct FirmwareVersion {
    int code;
    std::string version;
    std::string date; // "YYYYMMDD"
};

// query is the result of the version query, text its version text (its
// terminating 0 counted). A failed query or a text shorter than 6 characters
// gives the query's code (1 when that was 0) and empty fields.
FirmwareVersion ReadFirmwareVersion(int query, const std::string& text);

} // namespace pressbridge
