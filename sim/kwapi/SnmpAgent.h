// The printer's side of the SNMP channel: GetRequests decoded (BER, version
// 1) and answered with a GetResponse that carries the reply as an OCTET
// STRING. The value's length is always written in the long form (0x81 LL,
// or 0x82 HH LL), so the value starts 3 bytes after the end of a short
// value's object identifier.
#pragma once

#include "PrinterConfig.h"

#include <optional>

namespace kwapisim {

struct SnmpRequest {
    std::int64_t version = -1;
    std::string community;
    std::int64_t requestId = 0;
    Bytes oidContent;               // the identifier's encoded bytes
    std::vector<std::uint32_t> oid; // its sub-identifiers
};

// nullopt for anything but one well-formed GetRequest with one binding.
std::optional<SnmpRequest> DecodeGetRequest(const std::uint8_t* data, std::size_t size);

// The command bytes a request carries in one of the maker's two objects of
// enterprise: .1.2.2.44.1.1.2.1.<bytes> or .1.2.2.40.1.1.2.<header>.<bytes>.
std::optional<Bytes> CommandOf(const SnmpRequest& request, std::uint32_t enterprise);

Bytes EncodeGetResponse(const SnmpRequest& request, const Bytes& oidContent, const Bytes& value);

} // namespace kwapisim
