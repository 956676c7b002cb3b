#include "platform/Process.h"

#include "WideNarrow.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

std::wstring Utf8ToWideLoose(const std::string& bytes)
{
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size();) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        if (i + static_cast<std::size_t>(extra) >= bytes.size() && extra > 0) {
            out += L'?';
            break;
        }
        std::uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        out += static_cast<wchar_t>(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace

std::wstring ExecutablePath()
{
    std::vector<char> buffer(260);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return Utf8ToWideLoose(std::string(buffer.data(), static_cast<std::size_t>(length)));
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
    return std::remove(detail::WideToUtf8Path(path).c_str()) == 0;
}

} // namespace platform
