// The simulated printer library through the program's own binding and
// exchanges: what each printer file makes it answer.
#include "ScriptedKwapi.h"
#include "channel/KwapiCommand.h"
#include "channel/PrinterLibrary.h"
#include "channel/SnmpFraming.h"
#include "kwapi/Kwapi.h"

#include "Helpers.h"
#include "TempFolder.h"
#include "corvid/Files.h"
#include "platform/CodePage.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>

using namespace Sotal;
using corvid::test::SetVariable;
using corvid::test::TempFolder;

namespace {

// Names the stand-in beside the test program for every printer.
class StandInDrivers final : public platform::PrinterDrivers {
    // Gives the binding the two things it looks up: the driver's path, whose folder is that of the
    // test program, and the name of the library.
    class Data final : public platform::PrinterDriverData {
    public:
        std::string DriverPath() const override
        {
            // A folder that cannot be converted to the ANSI code page becomes empty, and the path
            // then starts with the separator.
            const std::string folder =
                platform::WideToNarrow(corvid::GetModuleDirectory(), platform::CodePage::SystemAnsi)
                    .value_or("");
            return folder + platform::DriverPathSeparator() + "B6DRV.DLL";
        }
        std::string Value(const char*, const char* key) const override
        {
            // Any other key reads as an empty value.
            return std::string(key) == "KWAPIB6Name" ? "KWAPI.DLL" : "";
        }
    };

public:
    std::unique_ptr<platform::PrinterDriverData> OpenDriverData(const std::string&) override
    {
        return std::make_unique<Data>();
    }
    std::unique_ptr<platform::PrinterDeviceContext> CreateDeviceContext(const std::string&) override
    {
        return nullptr;
    }
};

// The library waits for real; each look at this clock moves it on by a
// library's receive wait, so a wait for a reply that never comes ends soon.
class StridingClock final : public platform::Clock {
public:
    // Installs itself for the whole process and takes itself out again on destruction, so no
    // caller is left with a pointer to a dead clock.
    StridingClock() { platform::SetClock(this); }
    ~StridingClock() override { platform::SetClock(nullptr); }
    // Adds before it returns: the first look gives 10000, the second 20000. SleepMs only moves the
    // time on and does not wait.
    std::uint64_t NowMs() override { return now += 10000; }
    void SleepMs(std::uint32_t ms) override { now += ms; }
    std::uint64_t now = 0;
};

// The data of the first field of id in a stored block.
std::optional<Bytes> Field(const Bytes& block, std::uint8_t id)
{
    const std::size_t end = std::min<std::size_t>(block.size(), 2 + (block[0] | block[1] << 8));
    for (std::size_t at = 2; at + 2 <= end;) {
        const std::size_t n = block[at + 1];
        if (at + 2 + n > end)
            break;
        if (block[at] == id)
            return Bytes(block.begin() + static_cast<std::ptrdiff_t>(at + 2),
                         block.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
        at += 2 + n;
    }
    return std::nullopt;
}

Bytes AsBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Reads up to the first zero byte, so it suits text replies only; the CID tests, whose data may
// hold zeros, compare bytes instead.
std::string Text(const ReplyBuffer& reply)
{
    return std::string(reinterpret_cast<const char*>(reply.data()));
}

class SimulatedPrinter : public ::testing::Test {
protected:
    // The folder member is already built when this body runs, and the destructor body clears the
    // variable before the folder goes.
    SimulatedPrinter() { SetVariable("KWAPI_SIM_DIR", folder.Path().string().c_str()); }
    ~SimulatedPrinter() override { SetVariable("KWAPI_SIM_DIR", nullptr); }

    void Configure(const std::string& printer, const std::string& lines)
    {
        folder.Write(printer + ".ini", lines);
    }
    // A fresh connection, as every printer operation makes.
    std::unique_ptr<IPrinterLibrary> Connect(const std::string& printer)
    {
        auto library = std::make_unique<IPrinterLibrary>(settings, [this] {
            auto kwapi = std::make_unique<CKwapi>(drivers);
            binding = kwapi.get();
            return kwapi;
        });
        EXPECT_TRUE(library->Open(printer));
        return library;
    }
    Bytes ReadStatus(const std::string& printer, int* result = nullptr)
    {
        auto library = Connect(printer);
        scripted::RecordingStore store;
        const int r = library->ReadStatus(store);
        if (result != nullptr)
            *result = r;
        return store.block.value_or(Bytes{});
    }
    std::string Firmware(const std::string& printer)
    {
        auto library = Connect(printer);
        ReplyBuffer reply{};
        const std::uint8_t command[] = {'v', 'i', 0x01, 0x00, 0x00};
        library->SendCommand(command, sizeof command, reply, true);
        return Text(reply);
    }
    int Exchange(const std::string& printer, const Bytes& command, ReplyBuffer& reply, bool direct,
                 bool expectEcho)
    {
        auto library = Connect(printer);
        return library->Exchange(command.data(), command.size(), reply, direct, expectEcho);
    }

    TempFolder folder;
    StandInDrivers drivers;
    ChannelSettings settings;
    CKwapi* binding = nullptr; // of the last connection made
    StridingClock clock;
};

TEST_F(SimulatedPrinter, ChannelListAsTheFileGivesIt)
{
    const struct {
        const char* channels;
        int selected;
        bool isSnmp;
    } cases[] = {
        {"channels=0x10010003,4", kwapi::kChannelSnmp, true},
        {"channels=4:0x06,0x10010003", kwapi::kChannelRawWithReply, false},
        {"channels=0x10000005", 0, false},
        {"", kwapi::kChannelSnmp, true},
    };
    for (const auto& c : cases) {
        Configure("P", c.channels);
        auto library = Connect("P");
        CKwapiCommand command(binding, settings);
        EXPECT_EQ(command.SelectChannelKind("P"), c.selected) << c.channels;
        bool isSnmp = false;
        EXPECT_EQ(library->GetChannelKind(isSnmp), c.selected != 0);
        EXPECT_EQ(isSnmp, c.isSnmp);
    }
}

TEST_F(SimulatedPrinter, StatusBlockOfAReadyPrinter)
{
    Configure("P", "identification=B6 TEST UNIT 1\nblack_ink=2\nbytes=01 02 03\nsecond=7");
    int result = 0;
    const Bytes block = ReadStatus("P", &result);
    EXPECT_GT(result, 0);
    ASSERT_GE(block.size(), 2u);
    // The leading length does not count its own two bytes.
    EXPECT_EQ(block.size(), 2u + (block[0] | block[1] << 8));
    EXPECT_EQ(Field(block, 0x01), Bytes{4});
    EXPECT_EQ(Field(block, 0x02), Bytes{7});
    EXPECT_EQ(Field(block, 0x04), (Bytes{1, 2, 3}));
    EXPECT_EQ(Field(block, 0x1F), AsBytes("B6 TEST UNIT 1"));
    EXPECT_EQ(Field(block, 0x27), Bytes{2});
    // Without a job the field must be missing altogether, not present and empty.
    EXPECT_FALSE(Field(block, 0x19).has_value());
    const auto ink = Field(block, 0x0F);
    ASSERT_TRUE(ink.has_value());
    // The first byte is the size b of an entry, and three entries must fit behind it: for b = 3
    // that is at least 10 bytes.
    EXPECT_GE(ink->size(), 3u * (*ink)[0] + 1);
}

TEST_F(SimulatedPrinter, StatesAndJobs)
{
    Configure("P", "status=busy");
    EXPECT_EQ(Field(ReadStatus("P"), 0x01), Bytes{3});
    // The error shows only while something prints: without a job the status field stays at 4, as
    // for a ready printer, and with the job configured below it becomes 0.
    Configure("P", "status=error_while_printing");
    EXPECT_EQ(Field(ReadStatus("P"), 0x01), Bytes{4});
    Configure("P", "status=error_while_printing\njob=Chart 7");
    const Bytes printing = ReadStatus("P");
    EXPECT_EQ(Field(printing, 0x01), Bytes{0});
    const auto job = Field(printing, 0x19);
    ASSERT_TRUE(job.has_value());
    // Five bytes stand before the name and four after it; "Chart 7" has 7 characters, which makes
    // 16.
    ASSERT_EQ(job->size(), 9u + 7u);
    EXPECT_EQ(std::string(job->begin() + 5, job->end() - 4), "Chart 7");
    // The identification moves to the field named here, so 0x1F must be gone and not merely
    // doubled.
    Configure("P", "identification_field=0x40\nidentification=ALT");
    const Bytes alternative = ReadStatus("P");
    EXPECT_EQ(Field(alternative, 0x40), AsBytes("ALT"));
    EXPECT_FALSE(Field(alternative, 0x1F).has_value());
}

TEST_F(SimulatedPrinter, StatusFaults)
{
    int result = 0;
    Configure("P", "status_text=empty_block");
    ReadStatus("P", &result);
    EXPECT_EQ(result, kNoStatusBlock);
    Configure("P", "status_text=no_line_end");
    // A positive result alone does not prove that there is a status: here the read succeeds and
    // still yields no bytes.
    EXPECT_TRUE(ReadStatus("P", &result).empty());
    EXPECT_GT(result, 0);
    Configure("P", "get_status=-5");
    ReadStatus("P", &result);
    // The library's own error comes through unchanged, whereas the -2 of a failed open below is
    // turned into kNoChannel.
    EXPECT_EQ(result, -5);
    Configure("P", "open_channel=-2");
    ReadStatus("P", &result);
    EXPECT_EQ(result, kNoChannel);
}

TEST_F(SimulatedPrinter, FirmwareVersionOnEveryChannelKind)
{
    for (const char* channels : {"channels=4", "channels=0x10010003"}) {
        Configure("P", std::string(channels) + "\nfirmware=AB12KC;X");
        // The configured text may contain a semicolon itself; one more closes the reply.
        EXPECT_EQ(Firmware("P"), "@BDC PS\r\nvi:00:AB12KC;X;") << channels;
    }
}

TEST_F(SimulatedPrinter, BothSnmpFramingsAreAnswered)
{
    // No file is written for this printer, so the reply below shows the firmware text used by
    // default.
    const Bytes command = {'v', 'i', 0x01, 0x00, 0x00};
    for (bool direct : {true, false}) {
        ReplyBuffer reply{};
        EXPECT_GT(Exchange("P", command, reply, direct, false), 0);
        EXPECT_EQ(Text(reply), "@BDC PS\r\nvi:00:SB15KC;0A;");
    }
}

// Each fault is tried with and without an expected echo, since either wait must end in kNoReply.
// The striding clock keeps these waits short.
TEST_F(SimulatedPrinter, ReplyFaultsEndInNoReply)
{
    const Bytes command = {'v', 'i', 0x01, 0x00, 0x00};
    for (const char* fault : {"reply=none", "reply=no_marker", "community=other"}) {
        Configure("P", fault);
        for (bool echo : {true, false}) {
            ReplyBuffer reply{};
            EXPECT_EQ(Exchange("P", command, reply, true, echo), kNoReply) << fault;
            // A failed exchange must leave the caller's buffer as it was, here all zero.
            EXPECT_EQ(reply, ReplyBuffer{});
        }
    }
    Configure("P", "channels=0x10010003\nreply=none");
    ReplyBuffer reply{};
    EXPECT_EQ(Exchange("P", command, reply, true, false), kNoReply);
}

// The count covers the two bytes in front of the CID as well as the CID, and only its low byte is
// sent: 300 + 2 = 302, and 302 % 256 = 46 = 0x2E. The byte after it stays 0, so the count does not
// give the full size of a long CID.
Bytes CidWrite(const std::string& name, const Bytes& cid, int slotFlag)
{
    Bytes command(name.begin(), name.end());
    command.insert(command.end(), {static_cast<std::uint8_t>((cid.size() + 2) % 256), 0, 0,
                                   static_cast<std::uint8_t>(slotFlag)});
    command.insert(command.end(), cid.begin(), cid.end());
    return command;
}

// Two bytes follow the count, hence 0x02. The byte before the slot is 1 here and 0 in CidWrite.
Bytes CidRead(const std::string& name, int slot)
{
    Bytes command(name.begin(), name.end());
    command.insert(command.end(), {0x02, 0x00, 0x01, static_cast<std::uint8_t>(slot)});
    return command;
}

// A 300-byte CID (length byte 0x2E) over SNMP and raw channels, kept in
// the printer across connections; each slot separate.
TEST_F(SimulatedPrinter, CidSlotsLastAcrossConnections)
{
    // 13 is odd, so the pattern repeats only after 256 bytes, and a shifted or shortened copy
    // would not compare equal.
    Bytes cid(300);
    for (std::size_t i = 0; i < cid.size(); ++i)
        cid[i] = static_cast<std::uint8_t>(i * 13);
    for (const auto& [channels, name] :
         {std::pair<const char*, const char*>{"channels=4", "hc"}, {"channels=0x10010003", "HC"}}) {
        Configure("P", channels);
        ReplyBuffer written{};
        {
            // The scope closes this connection before the read, which opens its own; the CID
            // therefore has to come from what the printer kept.
            auto library = Connect("P");
            const Bytes write = CidWrite(name, cid, 1);
            EXPECT_EQ(write[2], 0x2E);
            library->SendCommand(write.data(), write.size(), written, true);
        }
        ReplyBuffer reply{};
        const Bytes read = CidRead(name, 1);
        EXPECT_GT(Exchange("P", read, reply, std::string(name) == "hc", false), 0);
        // Nine bytes of marker and three of name and colon make 12. The size follows at 12 and 13,
        // low byte first (300 is 2C 01), then the slot at 14 and the CID from 15.
        const std::string head = std::string("@BDC PS\r\n") + name + ":";
        ASSERT_EQ(std::string(reply.begin(), reply.begin() + 12), head) << name;
        EXPECT_EQ(reply[12] | reply[13] << 8, 300);
        EXPECT_EQ(reply[14], 1);
        EXPECT_TRUE(std::equal(cid.begin(), cid.end(), reply.begin() + 15)) << name;

        // Slot 2 was never written: the reply still names the slot but gives a size of 0.
        ReplyBuffer empty{};
        Exchange("P", CidRead(name, 2), empty, std::string(name) == "hc", false);
        EXPECT_EQ(empty[12] | empty[13] << 8, 0);
        EXPECT_EQ(empty[14], 2);
    }
}

// A later write replaces what a slot held, in the state file too.
TEST_F(SimulatedPrinter, CidWriteReplacesTheSlot)
{
    Configure("P", "channels=0x10010003");
    // Each round has its own connection, so the second write meets a slot filled by an earlier
    // one.
    for (std::uint8_t fill : {0x11, 0x22}) {
        auto library = Connect("P");
        ReplyBuffer written{};
        const Bytes write = CidWrite("HC", Bytes(20, fill), 0);
        library->SendCommand(write.data(), write.size(), written, true);
    }
    ReplyBuffer reply{};
    EXPECT_GT(Exchange("P", CidRead("HC", 0), reply, false, false), 0);
    // The 20 bytes lie at 15 to 34, so the checks below look at the first and the last of them.
    EXPECT_EQ(reply[12], 20);
    EXPECT_EQ(reply[15], 0x22);
    EXPECT_EQ(reply[34], 0x22);
}

// No job field gives nullopt, which the tests take as "not printing". A field that is there must
// have at least the 9 bytes around the name.
std::optional<std::string> ShownJob(const Bytes& block)
{
    const auto job = Field(block, 0x19);
    if (!job)
        return std::nullopt;
    return std::string(job->begin() + 5, job->end() - 4);
}

// The job shown is what reached the port, named from the data, for a time
// that grows with its size.
TEST_F(SimulatedPrinter, JobsComeFromThePortFile)
{
    const auto port = folder.Path() / "port.prn";
    // A long fixed time, so that the job is still shown when the status is read a second time.
    const std::string config = "port=" + port.string() + "\nprint_time_ms=600000\n";
    Configure("P", config);
    EXPECT_FALSE(ShownJob(ReadStatus("P"))); // nothing at the port yet

    corvid::test::WriteRaw(port, "%!PS-Adobe-3.0\n%%Title: Chart 2\nshowpage\n");
    EXPECT_EQ(ShownJob(ReadStatus("P")), "Chart 2");
    EXPECT_EQ(ShownJob(ReadStatus("P")), "Chart 2"); // still printing

    // The data contains zero bytes, so its length is given; without it the string would end at the
    // first of them.
    const std::string nozzleCheck("\x1b@\x1b(R\x08\x00\x00REMOTE1"
                                  "JS\x10\x00\x00\x00\x00Nozzle Check\x00"
                                  "NC\x02\x00\x00\x00\x1b\x00\x00\x00",
                                  45);
    corvid::test::WriteRaw(port, nozzleCheck);
    EXPECT_EQ(ShownJob(ReadStatus("P")), "Nozzle Check");

    // With no fixed time, 5000 bytes at 1000000 per ms take less than a millisecond, so the job is
    // over before the status can show it.
    Configure("P", "port=" + port.string() + "\nprint_time_ms=0\nprint_bytes_per_ms=1000000\n");
    corvid::test::WriteRaw(port, std::string(5000, 'x'));
    EXPECT_FALSE(ShownJob(ReadStatus("P"))); // printed at once
    const std::string headCleaning("\x1b@\x1b(R\x08\x00\x00REMOTE1"
                                   "CH\x02\x00\x00\x00\x1b\x00\x00\x00",
                                   25);
    corvid::test::WriteRaw(port, headCleaning);
    EXPECT_FALSE(ShownJob(ReadStatus("P"))); // cleans, prints nothing

    // Sizes are those of the port data: the PostScript text has 15 + 17 + 9 = 41 bytes. Reading
    // the status again while Chart 2 printed added no second line. The nozzle check is logged as
    // an action and as a job, the head cleaning as an action only, and data without a title is
    // called "Job".
    const std::string events = corvid::test::ReadRaw(folder.Path() / "P.events");
    EXPECT_EQ(events,
              "job Chart 2 41\nnozzle-check\njob Nozzle Check 45\njob Job 5000\nhead-cleaning\n");
}

} // namespace
