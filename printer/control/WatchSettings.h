// How long a print may be watched while the printer shows it, from
// "Pressbridge.ini" beside the program:
//
//   [PrintWatch]
//   CompletionTimeout=7200
//
// in seconds. A printer that keeps showing the job, or whose status text
// stops changing while it shows it, would otherwise hold the program, and
// every request the host sends after, for ever.
#pragma once

#include <cstdint>
#include <string>

namespace Sotal {

struct WatchSettings {
    // Two hours: far beyond the longest chart a printer prints.
    std::uint64_t completionTimeoutMs = 7200 * 1000ull;
};

// The settings of a file; defaults for what it lacks (or a missing or broken
// file). A value that is not a number above 0 keeps the default.
WatchSettings LoadWatchSettings(const std::wstring& iniPath);

// "Pressbridge.ini" in the program's folder, read once.
const WatchSettings& ProgramWatchSettings();

} // namespace Sotal
