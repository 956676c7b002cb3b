/*
 * Drives one library module from creation to deletion. The constructor loads the library, reads an
 * existing CID file if one is named, creates the module, checks the file against the size the
 * module reports and picks the colour correction. The later calls all go through that module
 * handle; two of them first ask for the container size to dimension their arrays. Measurements are
 * passed as arrays of pointers to the caller's descriptors, together with the correction's gains
 * and offsets.
 */
#include "chartlib/Tesk1.h"

#include "corvid/DateTime.h"
#include "corvid/Files.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "traced/Exceptions.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kLabel = "CTesk1::CTesk1";

} // namespace

CTesk1::Module::~Module()
{
    // Zero means no module was created, as when the constructor fails before or inside
    // CreateModule.
    if (handle != 0)
        functions_.DeleteModule(handle);
}

CTesk1::CTesk1(const ChartJob& params)
    : library_(corvid::GetModuleDirectory()), module_(library_.Functions())
{
    // Reading comes before the module exists, so an unreadable file fails without calling the
    // library's create function.
    if (!params.cidFilePath.empty() && !corvid::ReadBinaryFile(params.cidFilePath, cidBytes_)) {
        CORVID_LOG(kLabel, "CID Error");
        throw traced::runtime_error("CID file read error");
    }
    // A throw after this point still deletes the module, because module_ is already a complete
    // member and its destructor runs.
    CreateModule(params);
    if (!params.cidFilePath.empty()) {
        ContainerSize size;
        if (const tesk1::Status status = QueryContainerSize(size); status != 0) {
            CORVID_LOG(kLabel, "TSKG_GetContainerSize Error");
            throw traced::runtime_error("TSKG_GetContainerSize error: " + std::to_string(status));
        }
        // The sign is tested before the cast, since -1 would turn into a huge unsigned size.
        if (size.cidSize < 0 || static_cast<std::size_t>(size.cidSize) != cidBytes_.size()) {
            CORVID_LOG(kLabel, "CID file size Error");
            throw traced::runtime_error("CID file size error ");
        }
    }
    correction_ = CorrectionFor(params.instrumentType, params.chartNumber, params.modelCode);
}

CTesk1::~CTesk1() = default;

void CTesk1::CreateModule(const ChartJob& params)
{
    const std::wstring programFolder = corvid::GetModuleDirectory();
    const std::wstring dataFolder = corvid::PathCombine(
        corvid::PathCombine(programFolder, L"Spectrometer"), std::to_wstring(params.dataSetNumber));
    // The block holds bare pointers into the two folder strings, so both must stay alive until the
    // call returns. Without a CID file chartParam7 is replaced by 0.
    const tesk1::ModuleParams moduleParams{
        params.chartNumber,
        params.instrumentType,
        params.chartParam5,
        params.chartParam3,
        params.modelCode,
        params.dataSetNumber,
        1,
        3,
        params.cidFilePath.empty() ? 0 : params.chartParam7,
        dataFolder.c_str(),
        programFolder.c_str(),
        params.chartParam8,
    };
    const tesk1::Status status = library_.Functions().CreateModule(&moduleParams, &module_.handle);
    if (status != 0) {
        // Whatever a failed call left in the handle is dropped, so the destructor does not delete
        // it.
        module_.handle = 0;
        CORVID_LOG(kLabel, "TSKG_CreateModule Error");
        throw traced::runtime_error("TSKG_CreateModule error: " + std::to_string(status));
    }
}

tesk1::Status CTesk1::QueryContainerSize(ContainerSize& size) const
{
    return library_.Functions().GetContainerSize(module_.handle, &size.cidSize, &size.patchCount,
                                                 &size.third);
}

std::vector<tesk1::PatchEntry> CTesk1::GetChartInformation() const
{
    ContainerSize size;
    if (QueryContainerSize(size) != 0 || size.patchCount <= 0)
        return {};
    // The entries get their final size before their addresses are taken; growing the vector later
    // would leave the pointers dangling.
    std::vector<tesk1::PatchEntry> entries(static_cast<std::size_t>(size.patchCount),
                                           tesk1::PatchEntry{});
    std::vector<tesk1::PatchEntry*> pointers;
    pointers.reserve(entries.size());
    for (tesk1::PatchEntry& entry : entries)
        pointers.push_back(&entry);
    tesk1::ChartInformation info{size.patchCount, pointers.data()};
    if (library_.Functions().GetChartInformation(module_.handle, &info) != 0)
        return {};

    return entries;
}

int CTesk1::ValidateMeasureResult(const std::vector<tesk1::MeasureDescriptor>& descriptors) const
{
    std::vector<const tesk1::MeasureDescriptor*> pointers;
    pointers.reserve(descriptors.size());
    for (const tesk1::MeasureDescriptor& descriptor : descriptors)
        pointers.push_back(&descriptor);
    // The patch count here is the number of descriptors given, so one line can be rated alone;
    // GenerateCidBinary passes the whole chart's count.
    const tesk1::ParameterBlock block{tesk1::kSpectrumSamples,
                                      static_cast<std::int32_t>(pointers.size()), pointers.data(),
                                      correction_.gains.data(), correction_.offsets.data()};
    std::int32_t verdict = 0;
    if (library_.Functions().ValidateMeasureResult(module_.handle, tesk1::kValidateMode, &block,
                                                   &verdict) != 0)
        return 3;
    return verdict;
}

std::vector<std::uint8_t>
CTesk1::GenerateCidBinary(const std::vector<tesk1::MeasureDescriptor>& descriptors) const
{
    ContainerSize size;
    if (const tesk1::Status status = QueryContainerSize(size); status != 0)
        throw static_cast<std::int32_t>(status);
    if (size.cidSize < 0 || size.patchCount < 0)
        throw traced::runtime_error("bad CID file");
    // The library reads as many descriptors as the chart has patches; when
    // fewer patches were measured the rest of the array is null (not
    // measured) instead of memory past its end.
    std::vector<const tesk1::MeasureDescriptor*> pointers(
        std::max(descriptors.size(), static_cast<std::size_t>(size.patchCount)), nullptr);
    // With 240 patches and 100 descriptors, the first 100 pointers are set and 140 stay null.
    for (std::size_t i = 0; i < descriptors.size(); ++i)
        pointers[i] = &descriptors[i];

    std::vector<std::uint8_t> output;
    if (!cidBytes_.empty()) {
        if (cidBytes_.size() != static_cast<std::size_t>(size.cidSize))
            throw traced::runtime_error("bad CID file");
        // Work goes on in a copy, so cidBytes_ keeps the file's contents and a repeated call
        // starts from the same bytes.
        output = cidBytes_;
    } else {
        output.assign(static_cast<std::size_t>(size.cidSize), 0);
    }
    // Descriptors beyond the chart's patch count are in the array but not counted here.
    const tesk1::ParameterBlock block{size.third, size.patchCount, pointers.data(),
                                      correction_.gains.data(), correction_.offsets.data()};
    const corvid::DateTime now = corvid::DateTime::Now();
    const tesk1::CidDate date{{now.year, now.month, now.day, now.hour, now.minute, now.second}};
    // The buffer points into output, which must not be resized before the call returns.
    tesk1::ByteBuffer buffer{static_cast<std::uint32_t>(output.size()), output.data()};
    if (const tesk1::Status status =
            library_.Functions().GenerateCidBinary(module_.handle, &date, &block, &buffer);
        status != 0)
        throw traced::runtime_error("TSKG_GenerateCidBinary failed: " + std::to_string(status));
    return output;
}
