/*
 * Loads the library by full path, then fills the function table that callers reach through
 * Functions().
 */
#include "chartlib/Tesk1Binding.h"

#include "corvid/Files.h"

#include <stdexcept>

CTesk1Binding::CTesk1Binding(const std::wstring& folder)
    : library_(corvid::PathCombine(folder, tesk1::kLibraryFileName))
{
    // Tested before any export is looked up, so a library that did not load is reported as such
    // and not as a missing export.
    if (!library_.IsLoaded())
        throw std::runtime_error("TESK1 load error.");
    library_.Resolve(tesk1::kCreateModule, functions_.CreateModule);
    library_.Resolve(tesk1::kDeleteModule, functions_.DeleteModule);
    library_.Resolve(tesk1::kGetContainerSize, functions_.GetContainerSize);
    library_.Resolve(tesk1::kGetVersionNumber, functions_.GetVersionNumber);
    library_.Resolve(tesk1::kGetCidHeader, functions_.GetCidHeader);
    library_.Resolve(tesk1::kGetChartInformation, functions_.GetChartInformation);
    library_.Resolve(tesk1::kGenerateCidBinary, functions_.GenerateCidBinary);
    library_.Resolve(tesk1::kValidateMeasureResult, functions_.ValidateMeasureResult);
}
