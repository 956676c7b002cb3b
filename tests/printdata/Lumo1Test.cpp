// The binding of the print-data library, against our own build of it.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Helpers.h"
#include "PrintdataTestSupport.h"
#include "corvid/Files.h"
#include "printdata/Lumo1.h"

namespace {

using corvid::test::SetVariable;
using printdata::test::ProgramPath;
using printdata::test::ScratchFolder;

// The table pins exact values and not ranges: 0x210000 shares code 2 with 0x200000, yet 0x110000
// and 0x220000 fall to 99. A translation that looked only at the leading digit would answer 1 for
// 0x110000 and fail here.
TEST(Lumo1Status, TranslatesTheLibrarysStatuses)
{
    const std::pair<Lumo1Status, int> table[] = {
        {0x000000, 0},  {0x100000, 1},  {0x200000, 2},    {0x210000, 2},  {0x300000, 4},
        {0x310000, 4},  {0x400000, 4},  {0x410000, 4},    {0x000001, 99}, {0x220000, 99},
        {0x500000, 99}, {0x110000, 99}, {0xFFFFFFFF, 99},
    };
    for (const auto& [status, code] : table) {
        EXPECT_EQ(CLumo1::TranslateStatus(status), code) << std::hex << status;
    }
}

// Loads the library and drops it again before returning. An empty string means the constructor did
// not throw; an exception that is no runtime_error passes through and fails the calling test.
std::string LoadError(const std::wstring& folder)
{
    try {
        CLumo1 library(folder);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(Lumo1Binding, RaisesWhenTheLibraryIsMissingOrNotALibrary)
{
    ScratchFolder folder;
    // Asked while the folder is still empty; the next step adds a file of the right name with the
    // wrong content. Both must end in the same message, so the order of the two checks matters.
    EXPECT_EQ(LoadError(folder.Wide()), "LUMO1 load error.");
    folder.Write("Lumo1Library.dll", "not a library");
    EXPECT_EQ(LoadError(folder.Wide()), "LUMO1 load error.");
}

TEST(Lumo1Binding, RaisesForAnExportThatIsNeverCalled)
{
    // The message names the export, which tells a library with a gap from one that did not load.
    // The second check is the control: the full library raises nothing.
    EXPECT_EQ(LoadError(ProgramPath(LUMO1_NO_VERSION_LIBRARY_DIR)),
              "LUMX_GetVersionNumber load error.");
    EXPECT_EQ(LoadError(ProgramPath(LUMO1_LIBRARY_DIR)), "");
}

// A chart description that our library accepts, pointing at a spectrometer
// file in a scratch folder.
class Lumo1ChartTest : public ::testing::Test {
protected:
    // RefusedDescriptionsAnswerTheirCodes also calls this between its cases, so it must set back
    // whatever a case can spoil. That is why the parameters and the whole description are assigned
    // anew.
    void SetUp() override
    {
        folder_.Write("spectrometer.spd", "test spectrometer\n");
        path_ = corvid::PathCombine(folder_.Wide(), L"spectrometer.spd");
        parameters_[0] = {{'M', 'I', 'm', '2'}, 1};
        parameters_[1] = {{'M', 'I', 'm', '3'}, 1};
        // The description keeps raw pointers into path_ and parameterList_. path_ has to be
        // assigned first and left alone afterwards, or the pointer dangles.
        description_ = {3, 10, 8, 0, 1, 2, parameterList_, path_.c_str()};
        std::snprintf(texts_.slots[0], sizeof texts_.slots[0], "Test chart");
    }

    // Runs even when a fatal assertion ended the test early, so a fault set by one test does not
    // reach the next.
    void TearDown() override
    {
        SetVariable("LUMO1SIM_CONTAINER_SIZE", nullptr);
        SetVariable("LUMO1SIM_FAIL", nullptr);
    }

    std::vector<unsigned char> ReadOutput(const std::wstring& path)
    {
        std::vector<unsigned char> bytes;
        // A fatal assertion needs a function that returns void, so a failed read is only recorded
        // here and the caller goes on with what was read.
        EXPECT_TRUE(corvid::ReadBinaryFile(path, bytes));
        return bytes;
    }

    ScratchFolder folder_;
    std::wstring path_;
    Lumo1NamedParameter parameters_[2]{};
    // Points into parameters_, so a value changed there is seen through description_ without
    // building the list again.
    Lumo1NamedParameter* parameterList_[2]{&parameters_[0], &parameters_[1]};
    Lumo1ChartDescription description_{};
    Lumo1ChartTexts texts_{};
};

TEST_F(Lumo1ChartTest, WritesTheWholeContainerAsRawBytes)
{
    CLumo1 library(ProgramPath(LUMO1_LIBRARY_DIR));
    ASSERT_EQ(library.CreateModule(description_), 0);
    const std::wstring output = corvid::PathCombine(folder_.Wide(), L"chart.prn");
    ASSERT_EQ(library.GeneratePrnFile(texts_, output), 0);
    const std::vector<unsigned char> bytes = ReadOutput(output);
    const std::string text(bytes.begin(), bytes.end());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("%!PS", 0), 0u);
    EXPECT_NE(text.find("(Test chart) show\n"), std::string::npos);
    // A file written in text mode on Windows would have "\r\n" here.
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(Lumo1ChartTest, EmptyContainerGivesAnEmptyFile)
{
    SetVariable("LUMO1SIM_CONTAINER_SIZE", "0");
    CLumo1 library(ProgramPath(LUMO1_LIBRARY_DIR));
    ASSERT_EQ(library.CreateModule(description_), 0);
    const std::wstring output = corvid::PathCombine(folder_.Wide(), L"empty.prn");
    // The file starts with content, so finding it empty proves that it was truncated and not
    // merely left unwritten.
    folder_.Write("empty.prn", "an earlier chart");
    ASSERT_EQ(library.GeneratePrnFile(texts_, output), 0);
    EXPECT_TRUE(ReadOutput(output).empty());
}

TEST_F(Lumo1ChartTest, UnwritableFileGivesThree)
{
    CLumo1 library(ProgramPath(LUMO1_LIBRARY_DIR));
    ASSERT_EQ(library.CreateModule(description_), 0);
    // The folder "missing" is not created, so the file cannot be opened. Code 3 is absent from the
    // status table above, which sets a file error apart from a library error.
    const std::wstring output =
        corvid::PathCombine(corvid::PathCombine(folder_.Wide(), L"missing"), L"chart.prn");
    EXPECT_EQ(library.GeneratePrnFile(texts_, output), 3);
}

TEST_F(Lumo1ChartTest, FailingStatusesAreTranslatedAndStopTheWork)
{
    struct Case {
        const char* fault;
        int code;
    };
    const Case cases[] = {
        {"LUMX_GetContainerSize=0x100000", 1},
        {"LUMX_GeneratePrnBinary=0x410000", 4},
        {"LUMX_GeneratePrnBinary=0x7", 99},
    };
    // The fault names one library function, so CreateModule still succeeds with it set. The status
    // 0x7 is not a listed one and comes out as 99.
    for (const Case& c : cases) {
        SetVariable("LUMO1SIM_FAIL", c.fault);
        CLumo1 library(ProgramPath(LUMO1_LIBRARY_DIR));
        ASSERT_EQ(library.CreateModule(description_), 0);
        const std::wstring output = corvid::PathCombine(folder_.Wide(), L"failed.prn");
        EXPECT_EQ(library.GeneratePrnFile(texts_, output), c.code) << c.fault;
        std::vector<unsigned char> bytes;
        // An unreadable file shows that the work stopped before any output was created.
        EXPECT_FALSE(corvid::ReadBinaryFile(output, bytes)) << c.fault;
    }
}

TEST_F(Lumo1ChartTest, DryingTimeIsStoredOnlyOnSuccess)
{
    CLumo1 library(ProgramPath(LUMO1_LIBRARY_DIR));
    ASSERT_EQ(library.CreateModule(description_), 0);
    int dryingTime = -1;
    EXPECT_EQ(library.ReadDryingTime(dryingTime), 0);
    EXPECT_EQ(dryingTime, 180); // glossy media

    // Set with the library loaded and the module made, so the same object succeeds first and fails
    // next. The value -1 would show a store made despite the failure.
    SetVariable("LUMO1SIM_FAIL", "LUMX_GetDryingTime=0x200000");
    int untouched = -1;
    EXPECT_EQ(library.ReadDryingTime(untouched), 2);
    EXPECT_EQ(untouched, -1);
}

TEST_F(Lumo1ChartTest, RefusedDescriptionsAnswerTheirCodes)
{
    struct Case {
        const char* what;
        // Takes both structures because the media kind and size lie in the parameters, not in the
        // description.
        void (*spoil)(Lumo1ChartDescription&, Lumo1NamedParameter*);
        int code;
    };
    const Case cases[] = {
        {"device kind", [](Lumo1ChartDescription& d, Lumo1NamedParameter*) { d.deviceKind = 0; },
         2},
        {"chart type", [](Lumo1ChartDescription& d, Lumo1NamedParameter*) { d.chartType = 50; }, 2},
        {"spectrometer file",
         [](Lumo1ChartDescription& d, Lumo1NamedParameter*) { d.spectrometerPath = L"/no/such"; },
         4},
        {"media kind", [](Lumo1ChartDescription&, Lumo1NamedParameter* p) { p[0].value = 9; }, 4},
        {"media size", [](Lumo1ChartDescription&, Lumo1NamedParameter* p) { p[1].value = 0; }, 4},
        {"parameter count",
         [](Lumo1ChartDescription& d, Lumo1NamedParameter*) { d.parameterCount = 1; }, 1},
    };
    for (const Case& c : cases) {
        // Undoes the previous case, so each code answers one spoiled value only.
        SetUp();
        c.spoil(description_, parameters_);
        CLumo1 library(ProgramPath(LUMO1_LIBRARY_DIR));
        EXPECT_EQ(library.CreateModule(description_), c.code) << c.what;
    }
}

} // namespace
