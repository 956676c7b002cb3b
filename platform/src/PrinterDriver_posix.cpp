// The printer driver of a CUPS queue: its PPD, fetched from the server
// through libcups.
#include "platform/PrinterDriver.h"

#include "CupsLibrary_posix.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::size_t kMaxValueBytes = 255;

// cupsGetPPD2(http, name): the path of a temporary copy of the queue's PPD,
// which the caller removes; nullptr when the queue has none. A null http is
// the default server (CUPS_HTTP_DEFAULT).
using GetPpdFn = const char* (*)(void* http, const char* name);

// Bound once; nullptr without libcups.
GetPpdFn GetPpd()
{
    static const GetPpdFn getPpd = CupsLibrary().Function<GetPpdFn>("cupsGetPPD2");
    return getPpd;
}

// The PPD's text; the temporary copy is removed at once.
bool FetchPpd(const std::string& queue, std::string& text)
{
    const GetPpdFn getPpd = GetPpd();
    if (getPpd == nullptr || queue.empty())
        return false;
    const char* path = getPpd(nullptr, queue.c_str());
    if (path == nullptr)
        return false;
    const std::string copy = path;
    std::ifstream in(copy, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const bool read = !in.bad();
    unlink(copy.c_str());
    return read;
}

class PpdDriverData final : public PrinterDriverData {
public:
    explicit PpdDriverData(std::string ppdText) : text_(std::move(ppdText)) {}
    std::string DriverPath() const override { return PpdFilterProgram(text_); }
    std::string Value(const char* /*section*/, const char* key) const override
    {
        return PpdKeywordValue(text_, key).substr(0, kMaxValueBytes);
    }

private:
    std::string text_;
};

class CupsPrinterDrivers final : public PrinterDrivers {
public:
    std::unique_ptr<PrinterDriverData> OpenDriverData(const std::string& printerName) override
    {
        std::string text;
        if (!FetchPpd(printerName, text))
            return nullptr;
        return std::make_unique<PpdDriverData>(std::move(text));
    }

    std::unique_ptr<PrinterDeviceContext> CreateDeviceContext(const std::string&) override
    {
        return nullptr;
    }
};

} // namespace

PrinterDrivers& SystemPrinterDrivers()
{
    static CupsPrinterDrivers drivers;
    return drivers;
}

char DriverPathSeparator()
{
    return '/';
}

} // namespace platform
