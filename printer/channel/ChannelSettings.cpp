/*
 * Reads the SNMP community and enterprise number from an ini file over built-in defaults, and
 * keeps the program's own copy for the life of the process.
 */
#include "channel/ChannelSettings.h"

#include "corvid/Files.h"
#include "corvid/Ini.h"

#include <stdexcept>

namespace Sotal {

ChannelSettings LoadChannelSettings(const std::wstring& iniPath)
{
    ChannelSettings settings;
    corvid::CIni ini;
    ini.Load(iniPath);
    settings.community = ini.GetText(L"Snmp", L"Community", settings.community);
    try {
        const int enterprise =
            ini.GetInt(L"Snmp", L"EnterpriseNumber", static_cast<int>(settings.enterprise));
        // Zero or a negative number keeps the default, so the cast to unsigned never wraps.
        if (enterprise > 0)
            settings.enterprise = static_cast<std::uint32_t>(enterprise);
    } catch (const std::logic_error&) {
        // Not a number: the default stands.
    }
    return settings;
}

const ChannelSettings& ProgramChannelSettings()
{
    // Loaded on the first call; later edits to the file are not seen until the program restarts.
    static const ChannelSettings settings =
        LoadChannelSettings(corvid::PathCombine(corvid::GetModuleDirectory(), L"Pressbridge.ini"));
    return settings;
}

} // namespace Sotal
