// The requests of the printer program: each handler takes the request's
// fields (the name first), writes its answer and gives its result code.
#pragma once

#include "control/PrinterOperations.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace pressbridge {

using Fields = std::vector<std::string>;

class Pressbridge {
public:
    Pressbridge(Sotal::PrinterOperations& printers, std::ostream& out);

    // The result of a request by its fields; 5 for a name outside the table,
    // which answers nothing.
    int Handle(const Fields& fields);

    int SendPrintfile(const Fields& fields);
    int GetPrinterList(const Fields& fields);
    int GetPrinterStatus(const Fields& fields);
    int HeadCleaning(const Fields& fields);
    int NozzleCheck(const Fields& fields);
    int SSHeadCleaning(const Fields& fields);
    int SetCID(const Fields& fields);
    int GetCID(const Fields& fields);
    int GetPrinterVersion(const Fields& fields);

private:
    int ShortAnswer(const char* label, const char* answer);
    // Head cleaning and the nozzle check: printer name, an integer read and
    // not used.
    int Maintenance(const Fields& fields, const char* label,
                    int (Sotal::PrinterOperations::*operation)(const std::string&));

    Sotal::PrinterOperations& printers_;
    std::ostream& out_;
    const std::map<std::string, int (Pressbridge::*)(const Fields&)> table_;
};

// Reads request tokens from in until "Exit", the end of the input or a read
// error; gives the last request's result.
int RunRequestLoop(std::istream& in, std::ostream& out, Pressbridge& program);

} // namespace pressbridge
