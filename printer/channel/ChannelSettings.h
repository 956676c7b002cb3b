// The printer program's own settings for its exchanges with printers, from
// "Pressbridge.ini" beside the program:
//
//   [Snmp]
//   Community=gorsel
//   EnterpriseNumber=32473
//
// The community is a credential: it is never logged.
#pragma once

#include <cstdint>
#include <string>

namespace Sotal {

struct ChannelSettings {
    std::string community = "gorsel";
    // The printer maker's private enterprise number in the object
    // identifiers of SNMP requests.
    std::uint32_t enterprise = 32473;
};

// The settings of a file; defaults for what it lacks (or a missing file).
// A number that is not one keeps the default.
ChannelSettings LoadChannelSettings(const std::wstring& iniPath);

// "Pressbridge.ini" in the program's folder, read once.
const ChannelSettings& ProgramChannelSettings();

} // namespace Sotal
