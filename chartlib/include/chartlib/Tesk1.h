// Adapter of the chart library: one module of the library for one measuring
// job. It tells the chart's patches, rates measured lines and builds the CID
// from the measured spectra.
#pragma once

#include "chartlib/ChartJob.h"
#include "chartlib/CorrectionTable.h"
#include "chartlib/Tesk1Binding.h"

#include <cstdint>
#include <vector>

class CTesk1 {
public:
    // Binds the library in the program's folder, reads the Init line's CID
    // file and creates the module. The binding raises std::runtime_error;
    // the later steps traced::runtime_error.
    explicit CTesk1(const ChartJob& params);
    virtual ~CTesk1();

    CTesk1(const CTesk1&) = delete;
    CTesk1& operator=(const CTesk1&) = delete;

    // The chart's patch entries; empty when the library cannot tell them.
    std::vector<tesk1::PatchEntry> GetChartInformation() const;
    // The library's verdict on one line: 1 matches, 2 another line of the
    // page, 3 (also for a failed call) anything else.
    int ValidateMeasureResult(const std::vector<tesk1::MeasureDescriptor>& descriptors) const;
    // A new CID from the measured patches. A failing size query is raised as
    // the library's bare status (std::int32_t); other failures as
    // traced::runtime_error.
    std::vector<std::uint8_t>
    GenerateCidBinary(const std::vector<tesk1::MeasureDescriptor>& descriptors) const;

private:
    struct ContainerSize {
        std::int32_t cidSize = 0;
        std::int32_t patchCount = 0;
        std::int32_t third = 0;
    };

    // Deletes the module before the library is released.
    class Module {
    public:
        explicit Module(const Tesk1Functions& functions) : functions_(functions) {}
        ~Module();
        Module(const Module&) = delete;
        Module& operator=(const Module&) = delete;

        tesk1::ModuleHandle handle = 0;

    private:
        const Tesk1Functions& functions_;
    };

    tesk1::Status QueryContainerSize(ContainerSize& size) const;
    void CreateModule(const ChartJob& params);

    CTesk1Binding library_;
    Module module_;
    std::vector<std::uint8_t> cidBytes_;
    ColourCorrection correction_;
};
