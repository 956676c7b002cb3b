/*
 * Translates the spooler side's negative codes into the answers' result codes. Several causes
 * share one result, and a code without its own case becomes kOtherFailure, so new codes need a
 * case here.
 */
#include "control/SpoolResult.h"

#include "base/ResultCodes.h"
#include "spool/Spooling.h"

namespace Sotal {

int ResultOfSpoolCode(int internalCode)
{
    switch (internalCode) {
    case -1:
        return Result::kCidMismatch;
    case -2:
    case SpoolCode::kPrintFileMissing:
    case SpoolCode::kCopiesRefused:
        return Result::kPreparingJobFailed;
    case -3:
        return Result::kSpoolerFailure;
    case -4:
        return Result::kOpenFailed;
    case -5:
    case -6:
    case -7:
    case -8:
    case -9:
        return Result::kPrintingError;
    default:
        return Result::kOtherFailure;
    }
}

} // namespace Sotal
