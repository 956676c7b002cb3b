#include "chartlib/Tesk1Binding.h"

#include "corvid/Files.h"

#include <stdexcept>

namespace {

template <typename Fn>
void Resolve(const platform::DynamicLibrary& library, const char* name, Fn& function)
{
    function = library.Function<Fn>(name);
    if (function == nullptr)
        throw std::runtime_error(std::string(name) + " load error.");
}

} // namespace

CTesk1Binding::CTesk1Binding(const std::wstring& folder)
    : library_(corvid::PathCombine(folder, tesk1::kLibraryFileName))
{
    if (!library_.IsLoaded())
        throw std::runtime_error("TESK1 load error.");
    Resolve(library_, tesk1::kCreateModule, functions_.CreateModule);
    Resolve(library_, tesk1::kDeleteModule, functions_.DeleteModule);
    Resolve(library_, tesk1::kGetContainerSize, functions_.GetContainerSize);
    Resolve(library_, tesk1::kGetVersionNumber, functions_.GetVersionNumber);
    Resolve(library_, tesk1::kGetCidHeader, functions_.GetCidHeader);
    Resolve(library_, tesk1::kGetChartInformation, functions_.GetChartInformation);
    Resolve(library_, tesk1::kGenerateCidBinary, functions_.GenerateCidBinary);
    Resolve(library_, tesk1::kValidateMeasureResult, functions_.ValidateMeasureResult);
}
