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

// The number of a temporary name, which no other writer in this process
// picks at the same time; with the process id, none in another either.
unsigned NextTemporaryNumber()
{
    static std::atomic<unsigned> written{0};
    return ++written;
}

// A name beside the file, so that the rename never crosses a volume.
std::wstring TemporaryPathFor(const std::wstring& path)
{
    return path + L"." + std::to_wstring(platform::ProcessId()) + L"-" +
           std::to_wstring(NextTemporaryNumber()) + L".tmp";
}

std::string TemporaryPathFor(const std::string& path)
{
    return path + "." + std::to_string(platform::ProcessId()) + "-" +
           std::to_string(NextTemporaryNumber()) + ".tmp";
}

bool WriteAndClose(std::ofstream& out, const void* bytes, std::size_t count)
{
    if (!out.is_open()) {
        return false;
    }
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    // The write or the flush on close may fail (a full disk).
    out.close();
    return !out.fail();
}

bool WriteWholeFile(const std::wstring& path, const void* bytes, std::size_t count)
{
    try {
        corvid::ofstream out(path,
                             std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
        return WriteAndClose(out, bytes, count);
    } catch (...) {
        return false;
    }
}

bool WriteWholeFile(const std::string& path, const void* bytes, std::size_t count)
{
    try {
        std::ofstream out(path.c_str(),
                          std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
        return WriteAndClose(out, bytes, count);
    } catch (...) {
        return false;
    }
}

// A file cut short must never stand under the name the host is given: the
// bytes take the final name only once all of them are on the disk.
template <typename Path>
bool WriteThroughTemporary(const Path& path, const void* bytes, std::size_t count)
{
    const Path temporary = TemporaryPathFor(path);
    if (WriteWholeFile(temporary, bytes, count) && platform::RenameReplacing(temporary, path)) {
        return true;
    }
    platform::RemoveFile(temporary);
    return false;
}

} // namespace

bool WriteBinaryFile(const std::wstring& path, const void* bytes, std::size_t count)
{
    return WriteThroughTemporary(path, bytes, count);
}

bool WriteBinaryFile(const std::string& path, const void* bytes, std::size_t count)
{
    return WriteThroughTemporary(path, bytes, count);
}

} // namespace corvid
