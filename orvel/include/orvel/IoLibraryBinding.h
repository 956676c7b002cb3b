// "orvelio.dll" loaded from the running program's folder, its twelve exports
// resolved all-or-nothing, and the forwarding functions that call them.
#pragma once

#include "orvel/IoFunctionTable.h"
#include "platform/DynamicLibrary.h"

#include <string>

namespace ORVEL {

class IoLibraryBinding {
public:
    // Loads the library by full path with the altered search path. When it
    // cannot be loaded or lacks any export, nothing stays loaded and every
    // export is empty.
    explicit IoLibraryBinding(const std::wstring& fullPath);
    virtual ~IoLibraryBinding();

    IoLibraryBinding(const IoLibraryBinding&) = delete;
    IoLibraryBinding& operator=(const IoLibraryBinding&) = delete;

    // The process-wide binding of the library beside the executable, made on
    // first use and released at process exit. The forwarders end the library
    // (IOExit) once for each successful IOInit and no more; a start not ended
    // by then is ended at process exit, before static destruction (the
    // library's own state may be a static object), so none of its threads
    // runs on in code that is going: unloading a library whose threads still
    // run crashes, and waiting for them inside the unload deadlocks on
    // Windows.
    static const IoLibraryBinding& Instance();
    // The library's path for an executable path: its folder (cut at the last
    // separator; a path without one stays whole), a separator, the file name.
    static std::wstring LibraryPathBeside(const std::wstring& executablePath);

    bool IsBound() const { return library_.IsLoaded(); }
    const IoFunctionTable& Exports() const { return exports_; }

private:
    platform::DynamicLibrary library_;
    IoFunctionTable exports_;
};

// One forwarder per export with the export's own signature: each calls the
// process-wide binding's export, or answers kIoUnavailable (or does nothing)
// when the library is not bound.
namespace IoForward {
#define ORVEL_IO_FORWARDER(name, type) extern const type name;
ORVELIO_EXPORTS(ORVEL_IO_FORWARDER)
#undef ORVEL_IO_FORWARDER
} // namespace IoForward

// A table of the twelve forwarders, for the SDK's Initialize.
IoFunctionTable ForwardingFunctionTable();

} // namespace ORVEL
