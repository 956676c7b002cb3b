// A printer whose bidirectional library a test scripts: whether it
// initialises, the status block of every status read, and command replies;
// and what the printer operations asked of it. Every connection's binding is
// a fresh one on the same printer.
#pragma once

#include "ScriptedKwapi.h"
#include "channel/PrinterLibrary.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace printer_test {

using scripted::Bytes;

struct ScriptedPrinter {
    bool initializes = true;
    // The status block of the nth status read (counted from 0).
    std::function<Bytes(int)> block = [](int) { return Bytes{0x03, 0x00, 0x01, 0x01, 0x04}; };
    int statusResult = 1;
    std::deque<scripted::Answer> answers; // command replies, for every connection
    std::int32_t channelKind = kwapi::kChannelSnmp;

    std::vector<std::string> openedNames;
    std::vector<Bytes> sent;
    std::vector<std::int32_t> openedKinds; // channels, of every connection
    int statusReads = 0;
    int releases = 0; // KWRelease calls
    int live = 0;     // bindings not yet destroyed
};

class FakeBinding final : public scripted::ScriptedKwapi {
public:
    FakeBinding(corvid::test::ManualClock& clock, ScriptedPrinter& printer)
        : ScriptedKwapi(clock), p_(printer)
    {
        ++p_.live;
        AddChannel(p_.channelKind);
    }
    ~FakeBinding() override
    {
        p_.sent.insert(p_.sent.end(), sent.begin(), sent.end());
        p_.openedKinds.insert(p_.openedKinds.end(), openedKinds.begin(), openedKinds.end());
        --p_.live;
    }
    bool InitKwapi(const std::string& printerName) override
    {
        p_.openedNames.push_back(printerName);
        return p_.initializes;
    }
    int GetStatus(std::int32_t channel, unsigned char* buffer, std::int32_t* size) override
    {
        status = scripted::B("@BDC ST2\r\n");
        const Bytes block = p_.block(p_.statusReads++);
        status.insert(status.end(), block.begin(), block.end());
        statusResult = p_.statusResult;
        return ScriptedKwapi::GetStatus(channel, buffer, size);
    }
    int Receive(std::int32_t channel, unsigned char* buffer, std::int32_t* size,
                std::int32_t wait) override
    {
        answers.swap(p_.answers);
        const int result = ScriptedKwapi::Receive(channel, buffer, size, wait);
        answers.swap(p_.answers);
        return result;
    }
    int Release() override
    {
        ++p_.releases;
        return 0;
    }

private:
    ScriptedPrinter& p_;
};

// The connections a PrinterControl opens, all to printer.
inline std::function<std::unique_ptr<Sotal::IPrinterLibrary>()>
LibrariesOf(corvid::test::ManualClock& clock, ScriptedPrinter& printer)
{
    static const Sotal::ChannelSettings settings;
    return [&clock, &printer] {
        return std::make_unique<Sotal::IPrinterLibrary>(
            settings, [&clock, &printer] { return std::make_unique<FakeBinding>(clock, printer); });
    };
}

} // namespace printer_test

namespace printer_test {

// A status block of these fields, each id, n, data. Sized first and filled
// in place: gcc 12 takes an insert after a short start for an overflow.
inline Bytes BlockOf(const std::vector<Bytes>& fields)
{
    Bytes block(2);
    for (const auto& field : fields) {
        block.resize(block.size() + field.size());
        std::copy(field.begin(), field.end(),
                  block.end() - static_cast<std::ptrdiff_t>(field.size()));
    }
    const std::size_t length = block.size() - 2;
    block[0] = static_cast<std::uint8_t>(length);
    block[1] = static_cast<std::uint8_t>(length >> 8);
    return block;
}

inline Bytes Field(std::uint8_t id, const Bytes& data)
{
    Bytes field(2 + data.size());
    field[0] = id;
    field[1] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), field.begin() + 2);
    return field;
}

// The current-job field naming name: 5 bytes, the name, 4 bytes.
inline Bytes JobField(const std::string& name)
{
    Bytes data(5 + name.size() + 4);
    const std::uint8_t frame[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::copy(frame, frame + 5, data.begin());
    std::copy(name.begin(), name.end(), data.begin() + 5);
    std::copy(frame + 5, frame + 9, data.end() - 4);
    return Field(0x19, data);
}

} // namespace printer_test
