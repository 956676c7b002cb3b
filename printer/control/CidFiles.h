// The CID files of the chart ID requests and the date the chart library
// reads from a CID. The files are opened with their path's bytes as the
// request gave them, in byte mode.
#pragma once

#include "control/ChartId.h"

#include <functional>
#include <string>

namespace Sotal {

// Reads the file's bytes, at most limit + 1 of them, so a file too large for
// a slot is told apart without reading it whole. False when it cannot be
// opened or read, is no regular file (a FIFO or a device would block the
// program), or its path is empty or holds a NUL.
bool ReadCidFile(const std::string& path, std::size_t limit, CidBytes& bytes);
// Creates or replaces the file with the bytes, written under a temporary
// name beside it and renamed into place once complete. False, and what
// stood under the path kept, when they could not all be written, or when
// the path names something other than a regular file.
bool WriteCidFile(const std::string& path, const CidBytes& bytes);

// Fills the header of a CID; false when it cannot be read.
using CidHeaderReader = std::function<bool(const CidBytes& cid, tesk1::CidHeader& header)>;
// The chart library beside the program, loaded for this one call and freed
// after it. A library that cannot be loaded is logged under label.
bool ReadCidHeaderWithChartLibrary(const CidBytes& cid, tesk1::CidHeader& header,
                                   const char* label);

} // namespace Sotal
