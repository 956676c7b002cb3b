#include "platform/FileKind.h"

#include "Helpers.h"

#include <gtest/gtest.h>

namespace {

using platform::FileKind;

TEST(FileKind, RegularFilesFoldersDevicesAndNothing)
{
    corvid::test::TempFolder folder;
    folder.Write("chart.cid", "CID");
    const std::string base = folder.Path().string();
    const struct {
        std::string path;
        FileKind kind;
    } cases[] = {
        {(folder.Path() / "chart.cid").string(), FileKind::Regular},
        {base, FileKind::Other},
        {(folder.Path() / "missing.cid").string(), FileKind::None},
        {(folder.Path() / "missing" / "x.cid").string(), FileKind::None},
#ifdef _WIN32
        // Reserved names are devices in every folder, and never opened here.
        {"COM1", FileKind::Other},
        {(folder.Path() / "COM1").string(), FileKind::Other},
        {"NUL", FileKind::Other},
        {"\\\\.\\pipe\\corvid-none", FileKind::Other},
#else
        {"/dev/null", FileKind::Other},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::KindOfFile(c.path), c.kind) << c.path;
    }
}

} // namespace
