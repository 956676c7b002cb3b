// What a test or the demo can make the print-data library stand-in do,
// through environment variables read at each call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumo1sim {

// LUMO1SIM_FAIL="LUMX_CreateModule=0x200000,LUMX_GetDryingTime=7": the named
// export answers that status without doing its work.
std::optional<std::uint32_t> InjectedStatus(const char* exportName);
// LUMO1SIM_CONTAINER_SIZE=n: the container size reported, and the printer
// data cut to it.
std::optional<std::uint32_t> ContainerSizeOverride();
// LUMO1SIM_DUMP=path: a copy of each generated container goes there.
std::optional<std::string> DumpPath();
// LUMO1SIM_TRACE=path: one line per load, call and unload is appended there.
void Trace(const std::string& line);

} // namespace lumo1sim
