/*
 * Opens standard file streams from wide paths: each constructor starts with a closed stream and
 * leaves the work to open, which converts the path to the platform's native form.
 */
#include "corvid/FileStream.h"

#include "platform/FilePath.h"

namespace corvid {

ofstream::ofstream(const std::wstring& path, std::ios_base::openmode mode)
{
    open(path, mode);
}

void ofstream::open(const std::wstring& path, std::ios_base::openmode mode)
{
    std::ofstream::open(platform::NativePath(path), mode);
}

ifstream::ifstream(const std::wstring& path, std::ios_base::openmode mode)
{
    open(path, mode);
}

void ifstream::open(const std::wstring& path, std::ios_base::openmode mode)
{
    std::ifstream::open(platform::NativePath(path), mode);
}

} // namespace corvid
