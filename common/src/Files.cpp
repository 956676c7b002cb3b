#include "corvid/Files.h"

#include "corvid/FileStream.h"
#include "platform/FilePath.h"
#include "platform/Process.h"

#include <atomic>
#include <filesystem>
#include <system_error>

namespace corvid {

std::wstring GetModuleDirectory()
{
    std::wstring path = platform::ExecutablePath();
    return path.substr(0, path.rfind(platform::PathSeparator()));
}

bool IsPathField(const std::wstring& field)
{
    return !field.empty() && field.find(L'\0') == std::wstring::npos;
}

bool IsPathField(const std::string& field)
{
    return !field.empty() && field.find('\0') == std::string::npos;
}

std::wstring PathCombine(const std::wstring& folder, const std::wstring& name)
{
    return folder + platform::PathSeparator() + name;
}

bool ReadBinaryFile(const std::wstring& path, std::vector<unsigned char>& bytes)
{
    try {
        // Linux opens a folder for reading and reports an absurd length.
        std::error_code error;
        if (std::filesystem::is_directory(platform::NativePath(path), error)) {
            return false;
        }
        corvid::ifstream in(path, std::ios_base::in | std::ios_base::binary);
        if (!in.is_open()) {
            return false;
        }
        std::streampos start = in.tellg();
        in.seekg(0, std::ios_base::end);
        std::streamoff length = in.tellg() - start;
        in.seekg(start);
        if (!in || length < 0) {
            return false;
        }
        bytes.resize(static_cast<std::size_t>(length));
        in.read(reinterpret_cast<char*>(bytes.data()), length);
        // A short read must not pass for the file's content.
        return in.gcount() == length;
    } catch (...) {
        return false;
    }
}

namespace {

// A name beside the file, so that the rename never crosses a volume, which
// no other writer in this process or another picks at the same time.
std::wstring TemporaryPathFor(const std::wstring& path)
{
    static std::atomic<unsigned> written{0};
    return path + L"." + std::to_wstring(platform::ProcessId()) + L"-" +
           std::to_wstring(++written) + L".tmp";
}

bool WriteWholeFile(const std::wstring& path, const void* bytes, std::size_t count)
{
    try {
        corvid::ofstream out(path,
                             std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
        if (!out.is_open()) {
            return false;
        }
        out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
        // The write or the flush on close may fail (a full disk).
        out.close();
        return !out.fail();
    } catch (...) {
        return false;
    }
}

} // namespace

bool WriteBinaryFile(const std::wstring& path, const void* bytes, std::size_t count)
{
    // A file cut short must never stand under the name the host is given: the
    // bytes take the final name only once all of them are on the disk.
    const std::wstring temporary = TemporaryPathFor(path);
    if (WriteWholeFile(temporary, bytes, count) && platform::RenameReplacing(temporary, path)) {
        return true;
    }
    platform::RemoveFile(temporary);
    return false;
}

} // namespace corvid
