#include "control/CidFiles.h"

#include "chartlib/Tesk1Binding.h"
#include "corvid/Files.h"
#include "corvid/Log.h"
#include "platform/FileKind.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Sotal {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool ReadCidFile(const std::string& path, std::size_t limit, CidBytes& bytes)
{
    if (!corvid::IsPathField(path) || platform::KindOfFile(path) != platform::FileKind::Regular)
        return false;
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    bytes.assign(limit + 1, 0);
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()))
        return false;
    bytes.resize(read);
    return true;
}

bool WriteCidFile(const std::string& path, const CidBytes& bytes)
{
    if (!corvid::IsPathField(path) || platform::KindOfFile(path) == platform::FileKind::Other)
        return false;
    return corvid::WriteBinaryFile(path, bytes.data(), bytes.size());
}

bool ReadCidHeaderWithChartLibrary(const CidBytes& cid, tesk1::CidHeader& header, const char* label)
{
    try {
        const CTesk1Binding library(corvid::GetModuleDirectory());
        // The library gets a copy, so the caller's bytes stay as they are.
        CidBytes copy = cid;
        const tesk1::ByteBuffer buffer{static_cast<std::uint32_t>(copy.size()), copy.data()};
        return library.Functions().GetCidHeader(0, &buffer, &header) == 0;
    } catch (const std::runtime_error& error) {
        CORVID_LOG(label, error.what());
        return false;
    }
}

} // namespace Sotal
