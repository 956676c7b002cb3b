/*
 * Checks the file helpers of corvid against a real file system: the program's own folder, joining
 * paths, reading and writing whole files, and streams opened by wide paths. The tests usually
 * write through the library and look at the result by independent means, or the other way round,
 * so an error made equally in both directions cannot hide. Several list the folder afterwards,
 * because a write must leave either the complete new file or the state from before, and no
 * temporary file.
 */
#include "corvid/Files.h"
#include "corvid/FileStream.h"
#include "corvid/String.h"
#include "platform/Process.h"

#include "Helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#ifdef _WIN32
#include <process.h>
#endif

namespace {

using corvid::test::TempFolder;
using Bytes = std::vector<unsigned char>;

const wchar_t kSep = platform::PathSeparator();

TEST(ModuleDirectory, IsTheExecutablesFolderWithoutTrailingSeparator)
{
    std::wstring exe = platform::ExecutablePath();
    std::wstring folder = corvid::GetModuleDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), kSep);
    // Cuts the folder and one separator off the program's path; joining the rest to the folder
    // again must give the same path.
    EXPECT_EQ(corvid::PathCombine(folder, exe.substr(folder.size() + 1)), exe);
    // The test programs live in the build's "unit" folder.
    EXPECT_EQ(folder.substr(folder.rfind(kSep) + 1), L"unit");
}

TEST(PathCombine, JoinsWithOneSeparatorWhateverTheFolderEndsWith)
{
    EXPECT_EQ(corvid::PathCombine(L"C:", L"x.ini"), std::wstring(L"C:") + kSep + L"x.ini");
    std::wstring endsInSeparator = std::wstring(L"p") + kSep;
    // The separator is added without looking at the folder's end: "p/" and "q" give "p//q", and an
    // empty folder gives "/q".
    EXPECT_EQ(corvid::PathCombine(endsInSeparator, L"q"), endsInSeparator + kSep + L"q");
    EXPECT_EQ(corvid::PathCombine(L"", L"q"), std::wstring(1, kSep) + L"q");
}

// Each test gets a fixture of its own, so each starts with an empty folder.
class BinaryFiles : public ::testing::Test {
protected:
    TempFolder folder_;
};

TEST_F(BinaryFiles, WriteThenReadGivesTheSameBytes)
{
    // Zero bytes, line ends and 0x1A are what a text-mode stream on Windows or a C string would
    // change or stop at.
    const Bytes bytes = {0x00, 0x0A, 0x0D, 0x0A, 0x1A, 0xFF, 0x80, 0x25, 0x00};
    std::wstring path = folder_.File(L"cid.bin");
    ASSERT_TRUE(corvid::WriteBinaryFile(path, bytes.data(), bytes.size()));
    // Filled beforehand to show that reading replaces the contents and does not append.
    Bytes read = {1, 2, 3};
    ASSERT_TRUE(corvid::ReadBinaryFile(path, read));
    EXPECT_EQ(read, bytes);
}

TEST_F(BinaryFiles, WritingTruncatesAnExistingFile)
{
    std::wstring path = folder_.File(L"print.prn");
    // If the file were not cut, 4998 bytes of the longer content would follow the two new ones.
    const Bytes longer(5000, 0x41);
    const Bytes shorter = {0x42, 0x43};
    ASSERT_TRUE(corvid::WriteBinaryFile(path, longer.data(), longer.size()));
    ASSERT_TRUE(corvid::WriteBinaryFile(path, shorter.data(), shorter.size()));
    Bytes read;
    ASSERT_TRUE(corvid::ReadBinaryFile(path, read));
    EXPECT_EQ(read, shorter);
}

TEST_F(BinaryFiles, EmptyFileReadsAsNoBytes)
{
    std::wstring path = folder_.File(L"empty");
    // A null pointer is accepted with size 0, and the file is still created, as the successful
    // read shows.
    ASSERT_TRUE(corvid::WriteBinaryFile(path, nullptr, 0));
    Bytes read = {9};
    ASSERT_TRUE(corvid::ReadBinaryFile(path, read));
    EXPECT_TRUE(read.empty());
}

TEST_F(BinaryFiles, MissingFileOrFolderGivesFalse)
{
    Bytes read;
    EXPECT_FALSE(corvid::ReadBinaryFile(folder_.File(L"missing.bin"), read));
    // A folder is no file, although Linux lets it be opened for reading.
    EXPECT_FALSE(corvid::ReadBinaryFile(folder_.Wide(), read));
    std::wstring inMissingFolder = folder_.File(L"no-such-folder") + kSep + L"x.bin";
    const unsigned char byte = 1;
    EXPECT_FALSE(corvid::WriteBinaryFile(inMissingFolder, &byte, 1));
    // A failed write must not create the missing folder on the way.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "no-such-folder"));
}

// Names without their folder. The order of a directory listing is not fixed, so the callers
// compare it only where a single file is expected.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    return names;
}

TEST_F(BinaryFiles, WritingLeavesOnlyTheFinalFile)
{
    const Bytes bytes(3000, 0x5A);
    ASSERT_TRUE(corvid::WriteBinaryFile(folder_.File(L"cid1.dat"), bytes.data(), bytes.size()));
    // The second write replaces an existing file, which must not leave a temporary name behind
    // either.
    ASSERT_TRUE(corvid::WriteBinaryFile(folder_.File(L"cid1.dat"), bytes.data(), 10));
    EXPECT_EQ(FilesIn(folder_.Path()), std::vector<std::filesystem::path>{"cid1.dat"});
}

using corvid::test::FileSizeLimit;

TEST_F(BinaryFiles, FullDiskLeavesNoFileCutShortAndKeepsTheEarlierOne)
{
#ifdef _WIN32
    GTEST_SKIP() << "the host tests fill the disk of the Windows build";
#else
    const Bytes earlier(100, 0x31);
    const std::wstring kept = folder_.File(L"chart1.prn");
    ASSERT_TRUE(corvid::WriteBinaryFile(kept, earlier.data(), earlier.size()));
    const Bytes chart(10587, 0x55);
    {
        // The chart's 10587 bytes cross the limit of 8192, so the write fails part of the way
        // through.
        const FileSizeLimit full(8192);
        EXPECT_FALSE(
            corvid::WriteBinaryFile(folder_.File(L"chart2.prn"), chart.data(), chart.size()));
        // The target exists already: its 100 earlier bytes must survive the failed replacement.
        EXPECT_FALSE(corvid::WriteBinaryFile(kept, chart.data(), chart.size()));
        // Nothing reaches the disk at all: the close fails.
        const FileSizeLimit none(0);
        EXPECT_FALSE(corvid::WriteBinaryFile(folder_.File(L"cid.dat"), chart.data(), 10));
    }
    // Neither the three failed targets' partial contents nor temporary files may remain.
    EXPECT_EQ(FilesIn(folder_.Path()), std::vector<std::filesystem::path>{"chart1.prn"});
    Bytes read;
    ASSERT_TRUE(corvid::ReadBinaryFile(kept, read));
    EXPECT_EQ(read, earlier);
#endif
}

// A path as a request's bytes give it, handed to the file system as it is.
TEST_F(BinaryFiles, BytePathIsWrittenThroughATemporaryNameToo)
{
    const std::string path = (folder_.Path() / "read.cid").string();
    const Bytes earlier(40, 0x31);
    ASSERT_TRUE(corvid::WriteBinaryFile(path, earlier.data(), earlier.size()));
    const Bytes cid(300, 0x5A);
    // Where no limit can be set, only this failing part is left out and the rest still runs. The
    // 300 bytes do not fit into 100, so the earlier 40 must stay.
    if (FileSizeLimit::Supported()) {
        const FileSizeLimit full(100);
        EXPECT_FALSE(corvid::WriteBinaryFile(path, cid.data(), cid.size()));
        EXPECT_EQ(corvid::test::ReadRaw(path), std::string(earlier.begin(), earlier.end()));
    }
    ASSERT_TRUE(corvid::WriteBinaryFile(path, cid.data(), cid.size()));
    EXPECT_EQ(corvid::test::ReadRaw(path), std::string(cid.begin(), cid.end()));
    EXPECT_EQ(FilesIn(folder_.Path()), std::vector<std::filesystem::path>{"read.cid"});
    EXPECT_FALSE(corvid::WriteBinaryFile((folder_.Path() / "missing" / "x.cid").string(),
                                         cid.data(), cid.size()));
}

// "café-日本" as the wide text the library takes and as the file system's
// own path, built without the library.
const std::wstring kWideName = L"caf\u00e9-\u65e5\u672c";
// Built from UTF-8, so the path does not depend on the code page or locale in force.
const std::filesystem::path kSystemName = std::filesystem::path(u8"caf\u00e9-\u65e5\u672c");

// Starts a copy of the probe program in the folder and answers the folder
// that the copy found itself in, percent-encoded; empty when it did not run.
std::string ModuleDirectoryOfCopyIn(const std::filesystem::path& folder)
{
    // The probe program is expected beside this test program. It is copied because the answer
    // depends on where the running file lies.
    const std::filesystem::path probe =
        std::filesystem::path(corvid::GetModuleDirectory()) / CORVID_MODULE_DIRECTORY_PROBE;
    const std::filesystem::path copy = folder / CORVID_MODULE_DIRECTORY_PROBE;
    std::filesystem::copy_file(probe, copy);
#ifdef _WIN32
    const std::wstring program = copy.wstring();
    // Waits for the program to end and gives its exit code, or -1 if it could not be started; both
    // failures lead to the empty answer.
    if (_wspawnl(_P_WAIT, program.c_str(), program.c_str(), nullptr) != 0) {
        return {};
    }
#else
    // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread runs in this test.
    if (std::system(("'" + copy.string() + "'").c_str()) != 0) {
        return {};
    }
#endif
    // The copy reports through a file in its own folder, so no console encoding can alter the
    // name.
    return corvid::test::ReadRaw(folder / "module-directory.txt");
}

TEST(ModuleDirectory, ProgramInADeepFolderOutsideTheCodePageFindsThatFolder)
{
    TempFolder root;
    std::filesystem::path folder = root.Path();
    // Kept in step with folder below: one names the directory for the file system, the other is
    // the text the library should answer.
    std::wstring wide = root.Wide();
#ifndef _WIN32
    // Longer than the operating system's first answer of 260 characters.
    // Windows starts no program from a path that long.
    while (wide.size() <= 300) {
        // Each pass adds 33 characters, the separator and a name of 32, until the path is longer
        // than 300.
        folder /= "a-folder-with-a-rather-long-name";
        wide += kSep + std::wstring(L"a-folder-with-a-rather-long-name");
    }
#endif
    folder /= kSystemName;
    wide += kSep + kWideName;
    std::filesystem::create_directories(folder);
    EXPECT_EQ(ModuleDirectoryOfCopyIn(folder), corvid::String(wide).ToEncoded());
}

TEST_F(BinaryFiles, NonAsciiPathsReachTheFilesTheyName)
{
    // The folder is made under the system's own path, so the library's write succeeds only if it
    // converts the wide name to the same one.
    std::filesystem::create_directory(folder_.Path() / kSystemName);
    std::wstring path = folder_.File(kWideName) + kSep + kWideName + L".bin";
    const Bytes bytes = {'d', 'a', 't', 'a'};
    ASSERT_TRUE(corvid::WriteBinaryFile(path, bytes.data(), bytes.size()));

    std::filesystem::path onDisk =
        folder_.Path() / kSystemName / (kSystemName.u8string() + u8".bin");
    ASSERT_TRUE(std::filesystem::exists(onDisk));
    EXPECT_EQ(corvid::test::ReadRaw(onDisk), "data");

    // Now the opposite direction: changed outside the library, read through it.
    corvid::test::WriteRaw(onDisk, "changed");
    Bytes read;
    ASSERT_TRUE(corvid::ReadBinaryFile(path, read));
    EXPECT_EQ(std::string(read.begin(), read.end()), "changed");
}

TEST_F(BinaryFiles, StreamsOpenNonAsciiPathsAndShareThemWhileOpen)
{
    std::wstring path = folder_.File(kWideName + L".txt");
    corvid::ofstream out(path);
    ASSERT_TRUE(out.is_open());
    out << "first line\n";
    // Without this the line could still sit in the writer's buffer, and the second stream would
    // find an empty file.
    out.flush();

    // Another open of the same file while the writer still holds it.
    corvid::ifstream in(path);
    ASSERT_TRUE(in.is_open());
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "first line");
    EXPECT_TRUE(std::filesystem::exists(folder_.Path() / (kSystemName.u8string() + u8".txt")));
}

TEST_F(BinaryFiles, StreamThatCannotOpenIsInTheFailureState)
{
    corvid::ifstream in(folder_.File(L"missing.txt"));
    EXPECT_FALSE(in.is_open());
    EXPECT_TRUE(in.fail());
    corvid::ofstream out;
    // Opening later with open() must report the failure in the same way as the constructor, by the
    // stream's state and without an exception.
    out.open(folder_.File(L"missing") + kSep + L"x.txt");
    EXPECT_TRUE(out.fail());
}

} // namespace
