#include "control/WatchSettings.h"

#include "corvid/Files.h"
#include "corvid/Ini.h"

#include <stdexcept>

namespace Sotal {

WatchSettings LoadWatchSettings(const std::wstring& iniPath)
{
    WatchSettings settings;
    corvid::CIni ini;
    ini.Load(iniPath);
    try {
        const int seconds = ini.GetInt(L"PrintWatch", L"CompletionTimeout", 0);
        if (seconds > 0) {
            settings.completionTimeoutMs = static_cast<std::uint64_t>(seconds) * 1000;
        }
    } catch (const std::logic_error&) {
        // Not a number: the default stands.
    }
    return settings;
}

const WatchSettings& ProgramWatchSettings()
{
    static const WatchSettings settings =
        LoadWatchSettings(corvid::PathCombine(corvid::GetModuleDirectory(), L"Pressbridge.ini"));
    return settings;
}

} // namespace Sotal
