// The answers' result codes of the spooler side's internal codes.
#pragma once

namespace Sotal {

// The result code of a negative internal code of the spooler side.
int ResultOfSpoolCode(int internalCode);

} // namespace Sotal
