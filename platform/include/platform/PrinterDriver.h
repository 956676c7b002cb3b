// What a printer's driver tells about itself: its files and the values of
// its data file, and the driver's own escapes. Texts are in the system code
// page, as the driver takes them.
//
// Windows: the driver path and data file of the level 2 driver information
// (winspool, bound at first use), values read with GetPrivateProfileStringA
// from section "PrinterDriverData" of the data file, escapes through a GDI
// device context (also bound at first use).
// CUPS: the queue's PPD is the data file; a value is the PPD main keyword of
// that name (*KWAPIB6Name: "KWAPI.DLL"), the section plays no part; the driver
// path is the queue's filter program (the last word of its first
// *cupsFilter2, else *cupsFilter), so a library named by the PPD is looked
// for beside that program. There are no driver escapes.
#pragma once

#include <memory>
#include <string>

namespace platform {

// The driver of one printer, while its driver information is held.
class PrinterDriverData {
public:
    virtual ~PrinterDriverData() = default;
    virtual std::string DriverPath() const = 0;
    // The value of key in section of the data file; "" when absent. At most
    // 255 bytes (a 256-byte buffer with its terminating 0).
    virtual std::string Value(const char* section, const char* key) const = 0;
};

// A device context of a printer for its driver's escapes.
class PrinterDeviceContext {
public:
    virtual ~PrinterDeviceContext() = default;
    // ExtEscape: the driver's result (above 0 on success, 0 when the escape
    // is not implemented, below 0 on error).
    virtual int Escape(int escape, const void* input, int inputSize, void* output,
                       int outputSize) = 0;
};

class PrinterDrivers {
public:
    virtual ~PrinterDrivers() = default;
    // nullptr when the printer cannot be opened or its driver not read.
    virtual std::unique_ptr<PrinterDriverData> OpenDriverData(const std::string& printerName) = 0;
    // nullptr when no device context can be made (always on CUPS).
    virtual std::unique_ptr<PrinterDeviceContext>
    CreateDeviceContext(const std::string& printerName) = 0;
};

// The system's printer drivers.
PrinterDrivers& SystemPrinterDrivers();

// The separator of the paths the driver gives: "\" on Windows, "/" elsewhere.
char DriverPathSeparator();

// PPD text helpers, for the CUPS side and its tests. The value of a main
// keyword (quotes removed), "" when absent; the program of the first
// *cupsFilter2, else *cupsFilter, "" when there is none.
std::string PpdKeywordValue(const std::string& ppdText, const std::string& keyword);
std::string PpdFilterProgram(const std::string& ppdText);

} // namespace platform
