// COM for the calling thread, which the spectrometer I/O library expects of
// the thread that starts it. Nothing to do on systems without COM.
#pragma once

namespace platform {

// Joins the calling thread to the multithreaded apartment. The thread stays
// in it for its life; a thread already in an apartment keeps the one it has.
void InitializeComForThread();

} // namespace platform
