#include "channel/PrinterLibrary.h"

#include "channel/KwapiCommand.h"

namespace Sotal {

IPrinterLibrary::IPrinterLibrary(const ChannelSettings& settings, BindingFactory factory)
    : settings_(settings), factory_(std::move(factory))
{
    if (!factory_)
        factory_ = [] { return std::make_unique<CKwapi>(); };
}

IPrinterLibrary::~IPrinterLibrary()
{
    Close();
}

bool IPrinterLibrary::Open(const std::string& systemPrinterName)
{
    printerName_ = systemPrinterName;
    Close();
    kwapi_ = factory_();
    if (kwapi_->InitKwapi(printerName_))
        return true;
    // A binding that failed to initialise is dropped, so after Open a non-null kwapi_ means an
    // initialised library.
    Close();
    return false;
}

void IPrinterLibrary::Close()
{
    if (kwapi_) {
        kwapi_->Release();
        kwapi_.reset();
    }
}

int IPrinterLibrary::ReadStatus(StatusBlockStore& reply)
{
    CKwapiCommand exchange(kwapi_.get(), settings_);
    return exchange.ReadStatus(printerName_, reply);
}

int IPrinterLibrary::Exchange(const std::uint8_t* command, std::size_t length, ReplyBuffer& reply,
                              bool direct, bool expectEcho, std::size_t* received)
{
    CKwapiCommand exchange(kwapi_.get(), settings_);
    const int result = exchange.Execute(printerName_, command, length, reply, direct, expectEcho);
    if (received != nullptr)
        *received = exchange.ReplySize();
    return result;
}

bool IPrinterLibrary::SendCommand(const std::uint8_t* command, std::size_t length,
                                  ReplyBuffer& reply, bool expectEcho, std::size_t* received)
{
    if (received != nullptr)
        *received = 0;
    if (!kwapi_)
        return true;
    // The size answer stands as the kind: unless it happens to be a kind,
    // the command asks the library for its channels.
    std::int32_t size = 0;
    kwapi_->GetAvailableChannel(kwapi::kLocalPrinter, printerName_.c_str(), nullptr, &size);
    CKwapiCommand exchange(kwapi_.get(), settings_, size);
    exchange.Execute(printerName_, command, length, reply, true, expectEcho);
    if (received != nullptr)
        *received = exchange.ReplySize();
    return true;
}

bool IPrinterLibrary::GetChannelKind(bool& isSnmp)
{
    if (!kwapi_)
        return false;
    CKwapiCommand exchange(kwapi_.get(), settings_);
    // isSnmp is written only when the function returns true.
    switch (exchange.SelectChannelKind(printerName_)) {
    case kwapi::kChannelSnmp:
        isSnmp = true;
        return true;
    case kwapi::kChannelRawWithReply:
    case kwapi::kChannelRawOneWay:
        isSnmp = false;
        return true;
    default:
        return false;
    }
}

} // namespace Sotal
