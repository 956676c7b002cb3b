// Where the printer's library lies, as its driver tells.
#include "kwapi/Kwapi.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kDriverDataSection = "PrinterDriverData";
constexpr const char* kLibraryValue32 = "KWAPIB6Namex86";
constexpr const char* kLibraryValue = "KWAPIB6Name";

// The driver escape that answers the library's path, and its queries.
constexpr int kQueryEscapeSupport = 8;
constexpr std::int32_t kLibraryEscape = 0x71220;
constexpr std::int32_t kEscapeGroup = 0x702;
constexpr std::int32_t kAskPathSize = 0x72;
constexpr std::int32_t kAskPath = 0x71;
constexpr std::int32_t kEscapeItem = 6;
// A path larger than this is no path.
constexpr std::uint32_t kMaxEscapePathSize = 1u << 20;

// The folder part of a driver path, separator included; "" without one.
std::string FolderOf(const std::string& driverPath)
{
    const auto separator = driverPath.rfind(platform::DriverPathSeparator());
    return separator == std::string::npos ? std::string() : driverPath.substr(0, separator + 1);
}

} // namespace

std::string CKwapi::GetLibraryPathFromDriverData(const std::string& printerName)
{
    const auto driver = drivers_.OpenDriverData(printerName);
    if (!driver)
        return {};
    std::string value = driver->Value(kDriverDataSection, kLibraryValue32);
    if (value.empty())
        value = driver->Value(kDriverDataSection, kLibraryValue);
    if (value.empty())
        return {};
    return FolderOf(driver->DriverPath()) + value;
}

std::string CKwapi::GetLibraryPathFromEscape(const std::string& printerName)
{
    const auto dc = drivers_.CreateDeviceContext(printerName);
    if (!dc)
        return {};
    const std::int32_t escape = kLibraryEscape;
    if (dc->Escape(kQueryEscapeSupport, &escape, sizeof escape, nullptr, 0) <= 0)
        return {};
    std::int32_t request[4] = {kEscapeGroup, kAskPathSize, kEscapeItem, 0};
    std::uint32_t size = 0;
    if (dc->Escape(kLibraryEscape, request, sizeof request, &size, sizeof size) != 1)
        return {};
    if (size == 0 || size > kMaxEscapePathSize)
        return {};
    std::vector<char> path(size, '\0');
    request[1] = kAskPath;
    if (dc->Escape(kLibraryEscape, request, sizeof request, path.data(), static_cast<int>(size)) !=
        1)
        return {};
    // The text up to its first 0 byte, never past the buffer.
    const auto* end = static_cast<const char*>(std::memchr(path.data(), '\0', path.size()));
    return std::string(path.data(), end != nullptr ? end - path.data() : path.size());
}
