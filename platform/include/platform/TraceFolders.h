// Folders whose mere existence switches a trace file on. They are never
// created by the programs; making one by hand is how tracing is enabled.
#pragma once

namespace platform {

// The spectrometer SDK's trace folder ("ORVEL_SDK_Log.txt" goes inside).
// Windows: the machine-wide application data folder. POSIX has no such
// folder; /var/tmp is its machine-wide, world-writable, reboot-surviving
// equivalent.
inline const wchar_t* OrvelTraceFolder()
{
#if defined(_WIN32)
    return L"C:\\ProgramData\\Corvid\\ORVELLog";
#else
    return L"/var/tmp/Corvid/ORVELLog";
#endif
}

} // namespace platform
