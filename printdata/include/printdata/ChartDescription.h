// The chart description handed to the print-data library, built from a
// request and the program's settings, together with the storage its pointers
// address.
#pragma once

#include <string>

#include "corvid/Ini.h"
#include "printdata/RequestFields.h"
#include <contracts/Lumo1Library.h>

namespace printdata {

class CChartDescription {
public:
    static constexpr std::size_t kParameterCount = 2;
    // Answer code of a request that lacks fields or names unknown media.
    static constexpr int kRequestError = 2;

    CChartDescription();
    virtual ~CChartDescription() = default;

    // The record points into this object.
    CChartDescription(const CChartDescription&) = delete;
    CChartDescription& operator=(const CChartDescription&) = delete;

    // Fills the description from the decoded request fields and the settings
    // of "Sheetforge.ini"; programFolder holds the folder "Spectrometer".
    // Answers 0, or kRequestError for too few fields, a spectrometer file that
    // is no path (IsPathField) or a media kind or size the settings do not
    // know. Raises the integer reading errors of corvid::ToInt
    // and of the settings' values, and traced::invalid_argument "unsupported
    // spectrometer".
    int Build(const Fields& fields, const corvid::CIni& settings,
              const std::wstring& programFolder);

    const Lumo1ChartDescription& Record() const { return record_; }

private:
    static void SetParameter(Lumo1NamedParameter& parameter, const char* name, int value);

    Lumo1ChartDescription record_{};
    Lumo1NamedParameter parameters_[kParameterCount]{};
    Lumo1NamedParameter* parameterList_[kParameterCount]{};
    std::wstring spectrometerPath_;
};

} // namespace printdata
