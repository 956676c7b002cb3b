#include "platform/StandardError.h"

#include <cstdio>
#include <io.h>
#include <string>
#include <windows.h>

namespace platform {

namespace {

// The runtime's text mode: every LF goes out as CR LF.
std::string WithTextLineEnds(const char* bytes, std::size_t size)
{
    std::string text;
    text.reserve(size + size / 8 + 1);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\n')
            text.push_back('\r');
        text.push_back(bytes[i]);
    }
    return text;
}

void WriteWhole(HANDLE handle, const std::string& text)
{
    constexpr std::size_t kMaxChunk = 0x10000;
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t left = text.size() - done;
        const DWORD chunk = static_cast<DWORD>(left < kMaxChunk ? left : kMaxChunk);
        DWORD written = 0;
        if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

} // namespace

void WriteStandardError(const char* bytes, std::size_t size)
{
    _lock_file(stderr);
    // Whatever went through the stream before stays ahead of these bytes.
    std::fflush(stderr);
    const int descriptor = _fileno(stderr);
    // A process started without a standard error has no descriptor for it.
    const HANDLE handle = descriptor < 0
                              ? INVALID_HANDLE_VALUE
                              // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime gives it so.
                              : reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    // The system's own write, with the runtime's line ends: the runtime's
    // write asks the system on every call whether the handle is a console,
    // one Wine server request per log line under Wine.
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && size > 0)
        WriteWhole(handle, WithTextLineEnds(bytes, size));
    _unlock_file(stderr);
}

} // namespace platform
