// The program's requests: "CreateChart" and "GetDryingTime", each loading the
// print-data library for itself and unloading it before it is answered.
#pragma once

#include <string>

#include "corvid/Ini.h"
#include "corvid/String.h"
#include "printdata/RequestFields.h"

namespace printdata {

class CChartDescription;
class CChartTexts;

class CRequestHandler {
public:
    // programFolder holds the library, the settings files and the folder
    // "Spectrometer".
    explicit CRequestHandler(std::wstring programFolder);
    virtual ~CRequestHandler() = default;

    // The complete answer line for one request line. Errors that break a
    // request are logged and answered with code 99; none leaves this call
    // except running out of memory while answering.
    std::string Handle(const std::string& line) const;

private:
    struct Reply {
        int code;
        corvid::String value;
    };

    Reply CreateChart(const Fields& fields) const;
    Reply GetDryingTime(const Fields& fields) const;
    // Fills the description from the request and "Sheetforge.ini"; answers
    // its code.
    int BuildDescription(CChartDescription& description, const Fields& fields) const;
    // The drying time "Debug.ini" sets; -1 when it sets none.
    int DryingTimeOverride() const;
    corvid::CIni LoadSettings() const;
    static bool FillTexts(CChartTexts& texts, const Fields& fields);

    std::wstring programFolder_;
};

} // namespace printdata
