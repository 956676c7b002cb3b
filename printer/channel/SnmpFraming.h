// Commands for a printer on an SNMP channel travel inside the object
// identifier of an SNMP version 1 GetRequest, one sub-identifier per command
// byte. Two framings:
//
//  - command: 1.3.6.1.4.1.E.1.2.2.44.1.1.2.1.<command bytes>
//  - packet:  1.3.6.1.4.1.E.1.2.2.40.1.1.2.<(n + 3) mod 256>.8.<n div 256>.
//             <n mod 256>.<command bytes>
//
// Message: SEQUENCE { INTEGER 0, OCTET STRING community, GetRequest (0xA0)
// { INTEGER 1 (request id), INTEGER 0, INTEGER 0, SEQUENCE { SEQUENCE { OID,
// NULL } } } }. Lengths are BER: one byte below 128, else the long form
// (0x81 and one byte below 256, 0x82 and two bytes up to 65535).
#pragma once

#include "channel/ChannelSettings.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Sotal {

using Bytes = std::vector<std::uint8_t>;

// The request id of every request.
constexpr std::uint8_t kSnmpRequestId = 1;

void AppendBerLength(Bytes& out, std::size_t length);
// Each byte as one sub-identifier: below 0x80 itself, else 0x81, b - 0x80.
Bytes EncodeSubIdentifiers(const std::uint8_t* data, std::size_t count);

Bytes BuildSnmpCommand(const ChannelSettings& settings, const std::uint8_t* data,
                       std::size_t count);
Bytes BuildSnmpPacket(const ChannelSettings& settings, const std::uint8_t* data, std::size_t count);

// The fewest bytes a printer's GetResponse to a command can take: the
// message around a binding of the maker's command object followed by the
// command's echoSize encoded bytes and an OCTET STRING of valueSize bytes,
// with the settings' community, request id 1 and every length in its
// shortest form. A reply cannot be received whole in fewer.
std::size_t SmallestSnmpReply(const ChannelSettings& settings, std::size_t echoSize,
                              std::size_t valueSize);

} // namespace Sotal
