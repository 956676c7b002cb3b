// The chart ID (CID) commands of the printer's memory: a slot written with a
// CID file's bytes, a slot read back, and the reply the printer gives to a
// read, laid out in the reply buffer.
#pragma once

#include "channel/ChannelSettings.h"
#include "channel/ReplyBuffer.h"

#include <contracts/Tesk1Library.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sotal {

using CidBytes = std::vector<std::uint8_t>;

// The most CID bytes a write command carries.
constexpr std::size_t kMaxCidSize = 506;
// The most CID bytes a read reply may declare and still be taken.
constexpr std::size_t kMaxCidReplySize = 495;

// "hc" on an SNMP channel, "HC" on the others.
std::string CidCommandName(bool snmpChannel);

// The slot byte of a read: 1 and 2 stand, every other slot is 0.
std::uint8_t CidReadSlot(int slot);
// The slot byte of a write: 1 stands, every other slot is 0.
std::uint8_t CidWriteSlot(int slot);

// name, (n + 2) mod 256, 0, 0, the write slot byte, the n CID bytes.
CidBytes CidWriteCommand(const std::string& name, int slot, const CidBytes& cid);
// name, 02 00, 1, the read slot byte.
CidBytes CidReadCommand(const std::string& name, int slot);

// The CID bytes of a read reply of which received bytes came: the marker
// and the command name with ":", a 16-bit little-endian length L of 1 to
// 495, the slot byte echoed, and all L bytes received. Nothing when the
// reply is not such a one.
std::optional<CidBytes> CidOfReply(const ReplyBuffer& reply, std::size_t received,
                                   const std::string& name, int slot);

// What a read-back says of the bytes written to a slot.
enum class CidReadBack {
    Holds,    // the slot's reply carries exactly the bytes
    Differs,  // it is no reply of the slot, or carries other bytes
    CutShort, // it declares the bytes' length, and what came of them is
              // theirs, but not all of them came: nothing is known
};
CidReadBack CompareReadBack(const ReplyBuffer& reply, std::size_t received, const std::string& name,
                            int slot, const CidBytes& expected);

// The most CID bytes whose read reply can be received whole in one receive
// of the reply buffer: on a raw channel the reply itself, over SNMP inside
// the printer's GetResponse, which is longer with a longer community or
// enterprise number.
std::size_t LargestCidReadWhole(bool snmpChannel, const ChannelSettings& settings);

// The date text of the CID: "" when no date is asked, the fixed date of slot
// 2, else the header's time "YYYY/MM/DD hh:mm:ss GMT".
constexpr const char* kSlot2CidDate = "0000/00/00 00:00:00 GMT";
std::string CidDateText(const tesk1::CidHeader& header);

} // namespace Sotal
