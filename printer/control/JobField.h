// Which job the printer's status shows: the rule of its current-job field.
#pragma once

#include "status/StatusReply.h"

#include <cstddef>
#include <string>

namespace Sotal {

// The longest current-job field taken as a job.
constexpr std::size_t kMaxJobFieldSize = 37;

// Whether the current-job field (status field 0x19) names the document: its
// name bytes (data[5] to data[n - 5]) equal the start of the document name
// followed by one 0 byte. A field too short to hold a name names no job.
bool JobFieldNamesDocument(const StatusFieldData& field, const std::string& documentName);

} // namespace Sotal
