/*
 * Loads the chart library and fills its function table from the export list that also declares the
 * table's members.
 */
#include "chartlib/Tesk1Binding.h"

#include "corvid/Files.h"

#include <stdexcept>

CTesk1Binding::CTesk1Binding(const std::wstring& folder)
    : library_(corvid::PathCombine(folder, tesk1::kLibraryFileName))
{
    // Checked before resolving, so that a missing library is not reported as a missing export.
    if (!library_.IsLoaded())
        throw std::runtime_error("TESK1 load error.");
#define CORVID_TESK1_RESOLVE(name) library_.Resolve(tesk1::k##name, functions_.name);
    TESK1_EXPORTS(CORVID_TESK1_RESOLVE)
#undef CORVID_TESK1_RESOLVE
}
