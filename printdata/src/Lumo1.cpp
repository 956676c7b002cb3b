#include "printdata/Lumo1.h"

#include <stdexcept>
#include <vector>

#include "corvid/Files.h"

namespace {

const wchar_t kLibraryFile[] = L"Lumo1Library.dll";

} // namespace

CLumo1::CLumo1(const std::wstring& folder) : library_(corvid::PathCombine(folder, kLibraryFile))
{
    if (!library_.IsLoaded()) {
        throw std::runtime_error("LUMO1 load error.");
    }
    // All six must be there, also the one the program never calls: a library
    // without it is not one this program was made for.
#define CORVID_LUMO1_RESOLVE(name) library_.Resolve("LUMX_" #name, functions_.name);
    LUMO1_EXPORTS(CORVID_LUMO1_RESOLVE)
#undef CORVID_LUMO1_RESOLVE
}

CLumo1::~CLumo1()
{
    if (moduleHandle_ != 0) {
        functions_.DeleteModule(moduleHandle_);
        moduleHandle_ = 0;
    }
    library_.Release();
}

int CLumo1::CreateModule(const Lumo1ChartDescription& description)
{
    std::int32_t patchCount = 0;
    return TranslateStatus(functions_.CreateModule(&description, &patchCount, &moduleHandle_));
}

int CLumo1::ReadDryingTime(int& value)
{
    std::int32_t dryingTime = 0;
    const Lumo1Status status = functions_.GetDryingTime(moduleHandle_, &dryingTime);
    if (status == 0) {
        value = dryingTime;
    }
    return TranslateStatus(status);
}

int CLumo1::GeneratePrnFile(const Lumo1ChartTexts& texts, const std::wstring& path)
{
    std::uint32_t size = 0;
    Lumo1Status status = functions_.GetContainerSize(moduleHandle_, &size);
    if (status != 0) {
        return TranslateStatus(status);
    }
    std::vector<unsigned char> buffer(size, 0);
    std::int32_t usedSize = 0;
    Lumo1OutputBuffer output{size, buffer.data()};
    status = functions_.GeneratePrnBinary(moduleHandle_, &texts, &usedSize, &output);
    if (status != 0) {
        return TranslateStatus(status);
    }
    // The whole container as announced, whatever the library says it used.
    if (!corvid::WriteBinaryFile(path, buffer.data(), buffer.size())) {
        return kFileNotWritable;
    }
    return 0;
}

int CLumo1::TranslateStatus(Lumo1Status status)
{
    // Whole values are compared: 0x210000 gives 2 just as 0x200000 does, but 0x200001 gives 99.
    switch (status) {
    case 0x000000:
        return 0;
    case 0x100000:
        return 1;
    case 0x200000:
    case 0x210000:
        return 2;
    case 0x300000:
    case 0x310000:
    case 0x400000:
    case 0x410000:
        return 4;
    default:
        return 99;
    }
}
