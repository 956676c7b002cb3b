// Choosing the name of a chart's printer data.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PrintdataTestSupport.h"
#include "corvid/Files.h"
#include "printdata/OutputFile.h"

namespace printdata {
namespace {

constexpr std::int64_t kSecond = 1767225600;

std::wstring Chart(const test::ScratchFolder& folder, std::int64_t number)
{
    return folder.File(L"chart" + std::to_wstring(number) + L".prn");
}

TEST(OutputFile, TheCurrentSecondWhileItIsFree)
{
    test::ScratchFolder folder;
    const OutputFile file = ReserveOutputFile(folder.Wide(), kSecond);
    EXPECT_EQ(file.path, Chart(folder, kSecond));
    EXPECT_TRUE(file.reserved);
    EXPECT_TRUE(file.free);
    // The name is taken at once: the next chart of this second gets another.
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"chart1767225600.prn"});
}

// Charts of one second, and files already there, are never replaced: each
// chart takes the next number nothing holds.
TEST(OutputFile, ANameTakenMovesOnToTheNextFreeNumber)
{
    test::ScratchFolder folder;
    folder.Write("chart1767225601.prn", "earlier");
    folder.Write("chart1767225603.prn", "earlier");
    std::vector<std::wstring> paths;
    paths.reserve(3);
    for (int i = 0; i < 3; ++i) {
        paths.push_back(ReserveOutputFile(folder.Wide(), kSecond).path);
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{Chart(folder, kSecond), Chart(folder, kSecond + 2),
                                                Chart(folder, kSecond + 4)}));
    std::vector<unsigned char> kept;
    ASSERT_TRUE(corvid::ReadBinaryFile(Chart(folder, kSecond + 1), kept));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier");
}

TEST(OutputFile, AFolderWithoutRoomForAFileGivesTheFirstNameUnreserved)
{
    test::ScratchFolder folder;
    const std::wstring missing = folder.File(L"missing");
    const OutputFile file = ReserveOutputFile(missing, kSecond);
    EXPECT_EQ(file.path, corvid::PathCombine(missing, L"chart1767225600.prn"));
    EXPECT_FALSE(file.reserved);
    EXPECT_TRUE(file.free);
}

TEST(OutputFile, AReservedNameIsGivenBackWhenNoChartIsWritten)
{
    test::ScratchFolder folder;
    const OutputFile file = ReserveOutputFile(folder.Wide(), kSecond);
    ReleaseOutputFile(file);
    EXPECT_TRUE(folder.Names().empty());
    // A name this request did not make is never removed.
    folder.Write("chart1767225600.prn", "earlier");
    ReleaseOutputFile(OutputFile{Chart(folder, kSecond), false, true});
    EXPECT_EQ(folder.Names().size(), 1u);
}

} // namespace
} // namespace printdata
