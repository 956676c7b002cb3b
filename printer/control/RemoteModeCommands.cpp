#include "control/RemoteModeCommands.h"

#include <initializer_list>

namespace Sotal {
namespace {

using Sequence = std::vector<std::uint8_t>;

// The remote-mode command language: a reset, remote mode entered, commands
// of two letters, a 16-bit little-endian parameter length and the
// parameters, then the end of the remote-mode block.
const Sequence kReset = {0x1B, 0x40};
const Sequence kEnterRemoteMode = {0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R',
                                   'E',  'M',  'O',  'T',  'E',  '1'};
const Sequence kEndRemoteMode = {0x1B, 0x00, 0x00, 0x00};

Sequence Joined(std::initializer_list<Sequence> parts)
{
    Sequence bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

} // namespace

const std::vector<std::uint8_t>& HeadCleaningSequence()
{
    static const Sequence bytes =
        Joined({kReset, kEnterRemoteMode, {'C', 'H', 0x02, 0x00, 0x00, 0x00}, kEndRemoteMode});
    return bytes;
}

const std::vector<std::uint8_t>& NozzleCheckSequence()
{
    // A job named "Nozzle Check": its start, the paper path, the nozzle
    // check print, the end of the page, the job's end.
    static const Sequence jobStart = {'J', 'S', 0x10, 0x00, 0x00, 0x00, 0x00, 'N', 'o', 'z',
                                      'z', 'l', 'e',  ' ',  'C',  'h',  'e',  'c', 'k', 0x00};
    static const Sequence bytes = Joined({kReset,
                                          kEnterRemoteMode,
                                          jobStart,
                                          {'P', 'P', 0x03, 0x00, 0x00, 0x01, 0x00},
                                          {'N', 'C', 0x02, 0x00, 0x00, 0x00},
                                          kEndRemoteMode,
                                          {0x0D, 0x0A, 0x0C},
                                          kReset,
                                          kReset,
                                          kEnterRemoteMode,
                                          {'J', 'E', 0x01, 0x00, 0x00},
                                          kEndRemoteMode});
    return bytes;
}

const std::vector<std::uint8_t>& FirmwareVersionCommand()
{
    static const std::vector<std::uint8_t> bytes = {'v', 'i', 0x01, 0x00, 0x00};
    return bytes;
}

} // namespace Sotal
