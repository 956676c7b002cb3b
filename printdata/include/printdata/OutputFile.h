// The name of a chart's printer data: "chart", the current time as decimal
// seconds since 1970-01-01 UTC, ".prn". Two charts of one second would share
// it, and the second would replace the first, whose path the host already
// holds: a name already taken moves on to the next free number.
#pragma once

#include <cstdint>
#include <string>

namespace printdata {

struct OutputFile {
    std::wstring path;
    // An empty file of that name was made for this chart; it is removed
    // again when the chart is not written.
    bool reserved = false;
    // False when every number tried was taken: no name is free to write.
    bool free = true;
};

// The first of "chart<seconds>.prn", "chart<seconds + 1>.prn", ... in folder
// that nothing holds yet, reserved by making it empty in one step, so that
// another program choosing at the same time takes another. A folder where no
// file can be made gives the first name unreserved: writing it fails there.
OutputFile ReserveOutputFile(const std::wstring& folder, std::int64_t seconds);

// Removes the file reserved for a chart that was not written.
void ReleaseOutputFile(const OutputFile& file);

} // namespace printdata
