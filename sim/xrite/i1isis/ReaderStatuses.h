// The statuses this stand-in answers besides 0; the program translates them
// through its own table.
#pragma once

namespace xritesim {

enum ReaderStatus : int {
    kOk = 0,
    kNotConnected = 1,       // the reader is not (or no longer) connected
    kSheetNotRecognised = 4, // the pre-scan found no chart it knows
    kNoChart = 7,            // no sheet in the reader
    kNotPreScanned = 8,      // a trigger without a pre-scanned sheet, or past its last row
    kUnknownKey = 9,
    kBadValue = 10,
    kNoLayout = 12,   // a pre-scan before the rows and columns were set
    kOutOfRange = 13, // a row the last trigger did not measure, or a column outside the layout
    kBufferTooSmall = 14,
};

} // namespace xritesim
