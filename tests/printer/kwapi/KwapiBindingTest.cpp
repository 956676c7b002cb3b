#include "channel/PrinterLibrary.h"
#include "kwapi/Kwapi.h"

#include "Helpers.h"
#include "TempFolder.h"
#include "corvid/Files.h"
#include "corvid/Text.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

using corvid::test::CombinedOutput;
using corvid::test::SetVariable;
using corvid::test::TempFolder;
using Sotal::IPrinterLibrary;

namespace {

// A string rather than a char, so that it joins with string literals and std::string alike when
// paths are built.
const std::string kSep(1, platform::DriverPathSeparator());

std::string TestFolder()
{
    // The paths handed to CKwapi are narrow strings, so the wide module folder is converted to the
    // system ANSI code page. If that fails the folder is empty and the paths built from it begin
    // with the separator.
    return platform::WideToNarrow(corvid::GetModuleDirectory(), platform::CodePage::SystemAnsi)
        .value_or("");
}

std::string StandIn()
{
    return TestFolder() + kSep + "KWAPI.DLL";
}

// Drivers as a test sets them up: per printer a driver path and data values,
// and one escape answer for every printer.
class FakeDrivers final : public platform::PrinterDrivers {
public:
    struct Driver {
        std::string driverPath;
        std::map<std::string, std::string> values;
    };

    class Data final : public platform::PrinterDriverData {
    public:
        explicit Data(const Driver& driver) : driver_(driver) {}
        std::string DriverPath() const override { return driver_.driverPath; }
        std::string Value(const char* section, const char* key) const override
        {
            // Asking for another section fails the test but still gets an answer, so the lookup
            // runs on to its end.
            EXPECT_STREQ(section, "PrinterDriverData");
            const auto found = driver_.values.find(key);
            // A missing key and an empty value look the same to the caller. The lookup test uses
            // both to reach the second key.
            return found != driver_.values.end() ? found->second : std::string();
        }

    private:
        // Refers to the entry inside the owner's map, so the FakeDrivers object and that entry
        // must outlive this object.
        const Driver& driver_;
    };

    class Context final : public platform::PrinterDeviceContext {
    public:
        explicit Context(FakeDrivers& owner) : owner_(owner) {}
        // Counting in the destructor lets a test see that the context was given back, which the
        // returned path alone would not show.
        ~Context() override { ++owner_.contextsDeleted; }
        int Escape(int escape, const void* input, int inputSize, void* output,
                   int outputSize) override
        {
            // The input size is in bytes and the recorded values are 32 bits wide: 16 bytes become
            // 4 values. A remainder below 4 bytes would be dropped.
            std::vector<std::int32_t> values(static_cast<std::size_t>(inputSize) / 4);
            std::memcpy(values.data(), input, values.size() * 4);
            owner_.escapes.push_back({escape, values, outputSize});
            // Answered before the output is touched, since this query passes the number of another
            // escape and is answered by the return value alone.
            if (escape == 8)
                return owner_.supported;
            // The second of the four values tells the two requests apart. The size goes to the
            // output and the success value is returned separately, so a test can spoil either one.
            if (values.size() == 4 && values[1] == 0x72) {
                std::memcpy(output, &owner_.sizeAnswer, 4);
                return owner_.sizeResult;
            }
            // The copy is bounded by the caller's buffer. When sizeAnswer is smaller than the
            // text, the caller gets a cut text without a terminating 0.
            std::memcpy(output, owner_.escapeText.data(),
                        std::min<std::size_t>(owner_.escapeText.size(), outputSize));
            return 1;
        }

    private:
        FakeDrivers& owner_;
    };

    std::unique_ptr<platform::PrinterDriverData> OpenDriverData(const std::string& name) override
    {
        const auto found = drivers.find(name);
        // An unknown printer has no driver data object at all, which is a different case from a
        // printer whose values are missing.
        if (found == drivers.end())
            return nullptr;
        return std::make_unique<Data>(found->second);
    }
    std::unique_ptr<platform::PrinterDeviceContext>
    CreateDeviceContext(const std::string& name) override
    {
        if (!hasContext)
            return nullptr;
        // Stays empty when the context is refused, because the name is noted after that check.
        contextPrinter = name;
        return std::make_unique<Context>(*this);
    }

    // The escape text with its terminating 0 as the driver answers it.
    void AnswerEscape(const std::string& path)
    {
        // Adding the character '\0' makes it part of the string's length, so the size answered
        // below includes it: "KWAPI.DLL" gives 10.
        escapeText = std::string(path) + '\0';
        sizeAnswer = static_cast<std::uint32_t>(escapeText.size());
    }

    struct EscapeCall {
        int escape;
        std::vector<std::int32_t> input;
        int outputSize;
    };

    std::map<std::string, Driver> drivers;
    // Off by default, so a test has to ask for the escape way explicitly.
    bool hasContext = false;
    int supported = 1;
    // Success value of the size request. The tests show 1 accepted and 2 refused.
    int sizeResult = 1;
    std::uint32_t sizeAnswer = 0;
    std::string escapeText;
    std::string contextPrinter;
    std::vector<EscapeCall> escapes;
    int contextsDeleted = 0;
};

// The messages of the binding's log lines, in order.
std::vector<std::string> InitMessages(const std::string& output)
{
    std::vector<std::string> messages;
    for (const std::string& line : corvid::Split(output, '\n')) {
        const auto fields = corvid::Split(line, '\t');
        // A binding line has four fields parted by tabs, with the function in the third and the
        // message in the fourth. Lines of other functions are passed over, and so would be a
        // message that itself contains a tab.
        if (fields.size() == 4 && fields[2].rfind("CKwapi::InitKwapi:", 0) == 0)
            messages.push_back(fields[3]);
    }
    return messages;
}

std::vector<std::string> JournalLines(const TempFolder& folder, const std::string& prefix)
{
    std::vector<std::string> lines;
    // The prefix must stand at the start of the line, so a name that appears later in a line is
    // not counted as a call.
    for (const std::string& line :
         corvid::Split(corvid::test::ReadRaw(folder.Path() / "journal"), '\n'))
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// The value with the x86 suffix wins, and a missing or empty one falls back to the plain name. The
// file name is put behind the folder part of the driver path. With no folder there, as in
// "B6DRV.DLL" or "", the bare file name is the result, and with no file name the result is empty
// rather than the folder.
TEST(LibraryLookup, DriverDataNamesTheLibraryInTheDriverFolder)
{
    const std::string folder = kSep + "drivers" + kSep + "b6" + kSep;
    const struct {
        std::string driverPath;
        std::map<std::string, std::string> values;
        std::string path;
    } cases[] = {
        {folder + "B6DRV.DLL",
         {{"KWAPIB6Namex86", "KW32.DLL"}, {"KWAPIB6Name", "KW.DLL"}},
         folder + "KW32.DLL"},
        {folder + "B6DRV.DLL", {{"KWAPIB6Name", "KW.DLL"}}, folder + "KW.DLL"},
        {folder + "B6DRV.DLL",
         {{"KWAPIB6Namex86", ""}, {"KWAPIB6Name", "KW.DLL"}},
         folder + "KW.DLL"},
        {folder + "B6DRV.DLL", {}, ""},
        {"B6DRV.DLL", {{"KWAPIB6Name", "KW.DLL"}}, "KW.DLL"},
        {"", {{"KWAPIB6Name", "KW.DLL"}}, "KW.DLL"},
    };
    for (const auto& c : cases) {
        FakeDrivers drivers;
        drivers.drivers["P"] = {c.driverPath, c.values};
        CKwapi kwapi(drivers);
        EXPECT_EQ(kwapi.GetLibraryPathFromDriverData("P"), c.path) << c.driverPath;
        EXPECT_EQ(kwapi.GetLibraryPathFromDriverData("Other"), "");
    }
}

TEST(LibraryLookup, EscapeAsksForTheSizeThenThePath)
{
    FakeDrivers drivers;
    drivers.hasContext = true;
    drivers.AnswerEscape("C:\\B6\\KWAPI.DLL");
    CKwapi kwapi(drivers);
    EXPECT_EQ(kwapi.GetLibraryPathFromEscape("Printer B6"), "C:\\B6\\KWAPI.DLL");
    EXPECT_EQ(drivers.contextPrinter, "Printer B6");
    // Stops the test here if the number of calls is wrong, because the lines below index the list.
    ASSERT_EQ(drivers.escapes.size(), 3u);
    EXPECT_EQ(drivers.escapes[0].escape, 8);
    EXPECT_EQ(drivers.escapes[0].input, std::vector<std::int32_t>{0x71220});
    EXPECT_EQ(drivers.escapes[1].escape, 0x71220);
    // The size and text requests differ in their second value alone, 0x72 against 0x71.
    EXPECT_EQ(drivers.escapes[1].input, (std::vector<std::int32_t>{0x702, 0x72, 6, 0}));
    EXPECT_EQ(drivers.escapes[1].outputSize, 4);
    EXPECT_EQ(drivers.escapes[2].input, (std::vector<std::int32_t>{0x702, 0x71, 6, 0}));
    // The buffer has exactly the size answered before: 15 characters of path and the terminating
    // 0.
    EXPECT_EQ(drivers.escapes[2].outputSize, 16);
    EXPECT_EQ(drivers.contextsDeleted, 1);
}

TEST(LibraryLookup, EscapeRefusedGivesNoPath)
{
    // Starts from settings that would succeed and lets each caller spoil one step, so an empty
    // result can be traced to that step.
    const auto path = [](auto setUp) {
        FakeDrivers drivers;
        drivers.hasContext = true;
        drivers.AnswerEscape("KWAPI.DLL");
        setUp(drivers);
        CKwapi kwapi(drivers);
        return kwapi.GetLibraryPathFromEscape("P");
    };
    EXPECT_EQ(path([](FakeDrivers& d) { d.hasContext = false; }), "");
    EXPECT_EQ(path([](FakeDrivers& d) { d.supported = 0; }), "");
    EXPECT_EQ(path([](FakeDrivers& d) { d.sizeResult = 2; }), "");
    EXPECT_EQ(path([](FakeDrivers& d) { d.sizeAnswer = 0; }), "");
    // A text without its 0 byte ends with the buffer.
    EXPECT_EQ(path([](FakeDrivers& d) { d.sizeAnswer = 5; }), "KWAPI");
}

// Gives each test its own folder and journal, so the counted calls belong to that test alone.
class StandInTest : public ::testing::Test {
protected:
    StandInTest()
    {
        SetVariable("KWAPI_SIM_DIR", folder.Path().string().c_str());
        SetVariable("KWAPI_SIM_JOURNAL", (folder.Path() / "journal").string().c_str());
    }
    ~StandInTest() override
    {
        SetVariable("KWAPI_SIM_DIR", nullptr);
        SetVariable("KWAPI_SIM_JOURNAL", nullptr);
        // Reset for every test although a single one sets it, so that its fault cannot reach the
        // tests that follow.
        SetVariable("KWAPI_SIM_FAULTS", nullptr);
    }
    void NameLibrary(const std::string& folderOfLibrary, const std::string& file)
    {
        // The driver file serves to name the folder. The lookup replaces its file name with the
        // value given here.
        drivers.drivers["Sim B6"] = {folderOfLibrary + kSep + "B6DRV.DLL", {{"KWAPIB6Name", file}}};
    }

    TempFolder folder;
    FakeDrivers drivers;
};

TEST_F(StandInTest, ConnectionInitialisesOnceAndReleasesTwice)
{
    NameLibrary(TestFolder(), "KWAPI.DLL");
    // Capturing starts before the library is opened, so that the first message is included.
    CombinedOutput output(folder.Path() / "log");
    {
        IPrinterLibrary library({}, [this] { return std::make_unique<CKwapi>(drivers); });
        ASSERT_TRUE(library.Open("Sim B6"));
        // Starts as false, so the true expected below must have been written by the call.
        bool isSnmp = false;
        EXPECT_TRUE(library.GetChannelKind(isSnmp));
        EXPECT_TRUE(isSnmp);
    }
    EXPECT_EQ(InitMessages(output.Finish()), std::vector<std::string>{"Prepare Sim B6"});
    EXPECT_EQ(JournalLines(folder, "KWInitialize").size(), 1u);
    // Counted after the scope has ended, because destroying the library belongs to the release.
    // One initialisation is matched by two releases.
    EXPECT_EQ(JournalLines(folder, "KWRelease").size(), 2u);
}

TEST_F(StandInTest, EscapeIsTriedWhenTheDriverDataFails)
{
    // The printer has no driver data here, so the first path is empty and the retry message ends
    // after its space.
    drivers.hasContext = true;
    drivers.AnswerEscape(StandIn());
    CombinedOutput output(folder.Path() / "log");
    {
        CKwapi kwapi(drivers);
        EXPECT_TRUE(kwapi.InitKwapi("Sim B6"));
        // The second call succeeds and logs its start, but the journal still shows a single
        // KWInitialize.
        EXPECT_TRUE(kwapi.InitKwapi("Sim B6")); // loaded already
    }
    EXPECT_EQ(InitMessages(output.Finish()),
              (std::vector<std::string>{"Prepare Sim B6", "Retry LoadLibrary ", "Prepare Sim B6"}));
    EXPECT_EQ(JournalLines(folder, "KWInitialize").size(), 1u);
}

TEST_F(StandInTest, NeitherWayFindsALibrary)
{
    NameLibrary(TestFolder(), "MISSING.DLL");
    drivers.hasContext = true;
    drivers.AnswerEscape(TestFolder() + kSep + "ALSO-MISSING.DLL");
    CombinedOutput output(folder.Path() / "log");
    {
        IPrinterLibrary library({}, [this] { return std::make_unique<CKwapi>(drivers); });
        EXPECT_FALSE(library.Open("Sim B6"));
        EXPECT_FALSE(library.IsOpen());
    }
    EXPECT_EQ(InitMessages(output.Finish()),
              (std::vector<std::string>{
                  "Prepare Sim B6", "Retry LoadLibrary " + TestFolder() + kSep + "MISSING.DLL",
                  "Failed LoadLibrary " + TestFolder() + kSep + "ALSO-MISSING.DLL"}));
}

TEST_F(StandInTest, FailingInitializeOpensNoConnection)
{
    SetVariable("KWAPI_SIM_FAULTS", "initialize=-3");
    NameLibrary(TestFolder(), "KWAPI.DLL");
    IPrinterLibrary library({}, [this] { return std::make_unique<CKwapi>(drivers); });
    EXPECT_FALSE(library.Open("Sim B6"));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_EQ(JournalLines(folder, "KWInitialize").size(), 1u);
    EXPECT_EQ(JournalLines(folder, "KWRelease").size(), 2u);
}

// One missing export makes InitKwapi fail but does not unload the library. The entries that were
// found still work, and the caller has to call ReleaseKwapi to unload it.
TEST_F(StandInTest, MissingExportOpensNoConnectionAndAnswersMinus100)
{
    NameLibrary(TestFolder() + kSep + "KWAPI-without-ReceiveCancel", "KWAPI.DLL");
    CKwapi kwapi(drivers);
    EXPECT_FALSE(kwapi.InitKwapi("Sim B6"));
    EXPECT_TRUE(kwapi.IsLoaded());
    EXPECT_EQ(kwapi.ReceiveCancel(1), CKwapi::kMissingEntry);
    EXPECT_EQ(kwapi.Initialize(), 0); // the rest is bound
    EXPECT_TRUE(kwapi.ReleaseKwapi());
    EXPECT_FALSE(kwapi.IsLoaded());
}

// InitKwapi is never called, so no entry is bound. Each operation must then answer with the code
// instead of calling through an empty pointer.
TEST(KwapiBinding, EveryOperationWithoutALibraryAnswersMinus100)
{
    FakeDrivers drivers;
    CKwapi kwapi(drivers);
    std::int32_t size = 0;
    unsigned char buffer[4] = {};
    char text[4] = {};
    const int results[] = {
        kwapi.Initialize(),
        kwapi.Release(),
        kwapi.GetDeviceID(1, "P", text, &size),
        kwapi.GetAvailableChannel(1, "P", nullptr, &size),
        kwapi.OpenChannel(1, "P", 4),
        kwapi.CloseChannel(1),
        kwapi.Send(1, buffer, 1),
        kwapi.Receive(1, buffer, &size, 10000),
        kwapi.ReceiveCancel(1),
        kwapi.GetStatus(1, buffer, &size),
        kwapi.SetOption(1, 1, 1),
        kwapi.GetOption(1, 1, buffer, &size),
    };
    for (int result : results)
        EXPECT_EQ(result, CKwapi::kMissingEntry);
    // With nothing loaded there is nothing to release, and the result says so.
    EXPECT_FALSE(kwapi.ReleaseKwapi());
}

} // namespace
