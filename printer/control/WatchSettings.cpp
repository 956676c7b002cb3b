#include "control/WatchSettings.h"

#include "corvid/Files.h"
#include "corvid/Ini.h"

#include <exception>

namespace Sotal {

WatchSettings LoadWatchSettings(const std::wstring& iniPath)
{
    WatchSettings settings;
    corvid::CIni ini;
    try {
        // Read when the program starts: a broken file must not keep it from
        // answering, so the bound stays the default.
        ini.Load(iniPath);
        const int seconds = ini.GetInt(L"PrintWatch", L"CompletionTimeout", 0);
        if (seconds > 0) {
            settings.completionTimeoutMs = static_cast<std::uint64_t>(seconds) * 1000;
        }
    } catch (const std::exception&) {
        // A broken file or a value that is no number: the default stands.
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
