#include "platform/Process.h"

#include "platform/Utf8Encoding.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {
std::wstring ExecutablePath()
{
    std::vector<char> buffer(260);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            // A path that is not UTF-8 is as unknown as one that cannot be read.
            std::wstring path;
            if (!DecodeUtf8(std::string(buffer.data(), static_cast<std::size_t>(length)), path))
                return {};
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

wchar_t PathSeparator()
{
    return L'/';
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(getpid());
}

unsigned long ThreadId()
{
    return static_cast<unsigned long>(syscall(SYS_gettid));
}

// Nothing keeps a Linux machine from sleeping on behalf of a console program.
void KeepAwake(bool /*on*/) {}

bool RemoveFile(const std::wstring& path)
{
    return std::remove(WideToUtf8(path).c_str()) == 0;
}

bool RenameReplacing(const std::wstring& from, const std::wstring& to)
{
    return std::rename(WideToUtf8(from).c_str(), WideToUtf8(to).c_str()) == 0;
}

bool RemoveFile(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

bool RenameReplacing(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace platform
