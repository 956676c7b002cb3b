// A connection to one printer's bidirectional library for the length of one
// printer operation: Open, exchanges, release. The library is initialised
// once per connection and released twice (Release, then the binding's own
// destructor), as the library expects.
#pragma once

#include "channel/ChannelSettings.h"
#include "channel/ReplyBuffer.h"
#include "channel/StatusBlockStore.h"
#include "kwapi/Kwapi.h"

#include <functional>
#include <memory>
#include <string>

namespace Sotal {

class IPrinterLibrary {
public:
    using BindingFactory = std::function<std::unique_ptr<CKwapi>()>;

    // The binding is made by factory (a plain CKwapi unless a test gives
    // another) for every Open.
    explicit IPrinterLibrary(const ChannelSettings& settings = ProgramChannelSettings(),
                             BindingFactory factory = nullptr);
    virtual ~IPrinterLibrary();
    IPrinterLibrary(const IPrinterLibrary&) = delete;
    IPrinterLibrary& operator=(const IPrinterLibrary&) = delete;

    // Binds the library of the printer (its name in the system code page).
    // False, and no binding kept, when it cannot be found, loaded, bound or
    // initialised.
    bool Open(const std::string& systemPrinterName);
    // Release, then the binding goes; nothing when there is none.
    void Close();

    // Whether a binding is held: from a successful Open to Close.
    bool IsOpen() const { return kwapi_ != nullptr; }

    // Reads the status text on a fresh exchange; the block after its first
    // CR LF goes to reply. The library's result (above 0 on success), or the
    // exchange's failure (also without a binding).
    int ReadStatus(StatusBlockStore& reply);
    // Sends a command on a fresh exchange and reads its reply into reply, as
    // the exchange's direct and expectEcho choose; received, when given, is
    // set to the count of reply bytes that came. The exchange's result (also
    // without a binding, when nothing is done).
    int Exchange(const std::uint8_t* command, std::size_t length, ReplyBuffer& reply, bool direct,
                 bool expectEcho, std::size_t* received = nullptr);
    // Sends a command, with the SNMP command framing on an SNMP channel, and
    // reads its reply into reply; received, when given, is set to the count
    // of reply bytes that came. True whatever the exchange gave (also
    // without a binding, when nothing is done).
    bool SendCommand(const std::uint8_t* command, std::size_t length, ReplyBuffer& reply,
                     bool expectEcho, std::size_t* received = nullptr);
    // Whether the printer's channel is of the SNMP kind; false when there is
    // no binding or no usable channel.
    bool GetChannelKind(bool& isSnmp);

    const ChannelSettings& Settings() const { return settings_; }

private:
    const ChannelSettings& settings_;
    BindingFactory factory_;
    std::unique_ptr<CKwapi> kwapi_;
    std::string printerName_;
};

} // namespace Sotal
