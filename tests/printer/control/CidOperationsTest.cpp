// Writing, checking and reading the chart ID slots of a scripted printer.
#include "FakePrinterLibrary.h"
#include "FakeSpooler.h"
#include "Helpers.h"
#include "TempFolder.h"
#include "channel/SnmpFraming.h"
#include "control/PrinterControl.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using printer_test::BlockOf;
using printer_test::Bytes;
using printer_test::FakeSpooler;
using printer_test::Field;
using printer_test::SpoolerScript;

// Stepping by 13, which is odd, gives 256 different values before the sequence repeats, so missing
// or moved bytes show up.
Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }
    return bytes;
}

// Bytes above 0x7F, each two bytes in an SNMP request's identifier.
Bytes HighBytes(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x80 | (i * 13 + 1));
    }
    return bytes;
}

// The printer's reply to a read of slot: marker, name, length, slot, bytes.
scripted::Answer ReadReply(const std::string& name, std::uint8_t slot, const Bytes& cid,
                           std::size_t length)
{
    Bytes reply = scripted::B("@BDC PS\r\n" + name + ":");
    reply.push_back(static_cast<std::uint8_t>(length));
    reply.push_back(static_cast<std::uint8_t>(length >> 8));
    reply.push_back(slot);
    reply.insert(reply.end(), cid.begin(), cid.end());
    return {static_cast<int>(reply.size()), reply};
}

scripted::Answer ReadReply(const std::string& name, std::uint8_t slot, const Bytes& cid)
{
    return ReadReply(name, slot, cid, cid.size());
}

scripted::Answer Text(const std::string& text)
{
    return {static_cast<int>(text.size()), scripted::B(text)};
}

// The first count bytes of an answer, as a library that delivers a reply
// short gives them.
scripted::Answer Cut(scripted::Answer answer, std::size_t count)
{
    answer.bytes.resize(count);
    answer.result = static_cast<int>(count);
    return answer;
}

// An answer behind the start of an SNMP response, cut to one receive.
scripted::Answer InResponse(scripted::Answer answer, std::size_t before)
{
    answer.bytes.insert(answer.bytes.begin(), before, 0x30);
    return Cut(answer, std::min<std::size_t>(answer.bytes.size(), 512));
}

// Runs SetCID and GetCID against a scripted spooler and printer, with chart files in a temporary
// folder. The default channel names its commands HC; the SNMP tests change channelKind before the
// first call, since a binding takes it when it is constructed.
class CidOperationsTest : public ::testing::Test {
protected:
    CidOperationsTest()
    {
        script.printers = {"P"};
        printer.channelKind = kwapi::kChannelRawWithReply;
    }

    std::string WriteCidFile(const Bytes& bytes, const char* name = "chart.cid") const
    {
        folder.Write(name, std::string(bytes.begin(), bytes.end()));
        return (folder.Path() / name).string();
    }
    std::string OutputPath() const { return (folder.Path() / "read.cid").string(); }
    bool OutputExists() const { return std::filesystem::exists(OutputPath()); }
    Bytes Output() const
    {
        std::ifstream in(OutputPath(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // A binding records its name as opened even when it fails to initialise, so a failed
    // connection must be released too.
    void ExpectReleased() const
    {
        EXPECT_EQ(printer.live, 0);
        EXPECT_EQ(printer.releases, static_cast<int>(printer.openedNames.size()));
    }

    // Members are built in this order and destroyed in reverse. control refers to the ones above
    // it, and a binding writes into printer when it is destroyed, so control stays last.
    corvid::test::ManualClockScope time;
    corvid::test::TempFolder folder;
    SpoolerScript script;
    FakeSpooler spooler{script};
    printer_test::ScriptedPrinter printer;
    std::vector<Bytes> headersRead;
    bool headerReads = true;
    Sotal::PrinterControl control{spooler, printer_test::LibrariesOf(time.clock, printer),
                                  [this](const Bytes& cid, tesk1::CidHeader& header) {
                                      // The record lets a test see whether the header was read at
                                      // all and from which bytes. The date is filled in even when
                                      // headerReads makes the reader fail.
                                      headersRead.push_back(cid);
                                      header.year = 2026;
                                      header.month = 12;
                                      header.day = 21;
                                      header.hour = 9;
                                      header.minute = 8;
                                      header.second = 7;
                                      return headerReads;
                                  }};
};

TEST_F(CidOperationsTest, SetWritesTheSlotAndReadsItBack)
{
    const Bytes cid = Pattern(300);
    const std::string path = WriteCidFile(cid);
    const struct {
        int slot;
        std::uint8_t written;
        std::uint8_t read;
    } cases[] = {{1, 1, 1}, {0, 0, 0}, {5, 0, 0}, {2, 0, 2}};
    for (const auto& c : cases) {
        printer.sent.clear();
        printer.answers = {Text("@BDC PS\r\nHC:OK;"), ReadReply("HC", c.read, cid)};
        EXPECT_EQ(control.SetCID("P", path, c.slot), 0) << c.slot;
        ASSERT_EQ(printer.sent.size(), 2u);
        Bytes write = {'H', 'C', 0x2E, 0, 0, c.written};
        write.insert(write.end(), cid.begin(), cid.end());
        EXPECT_EQ(printer.sent[0], write) << c.slot;
        EXPECT_EQ(printer.sent[1], Bytes({'H', 'C', 2, 0, 1, c.read})) << c.slot;
    }
    // Each of the two steps had its own connection.
    EXPECT_EQ(printer.openedNames.size(), 8u);
    // Every exchange, status reads and CID commands alike, waited for its
    // reply on the channel that gives one.
    EXPECT_FALSE(printer.openedKinds.empty());
    for (const std::int32_t kind : printer.openedKinds) {
        EXPECT_EQ(kind, kwapi::kChannelRawWithReply);
    }
    ExpectReleased();
}

TEST_F(CidOperationsTest, SetAnswersMismatchWhenTheSlotDoesNotHoldTheBytes)
{
    const Bytes cid = Pattern(40);
    const std::string path = WriteCidFile(cid);
    Bytes other = cid;
    other[39] ^= 0xFF;
    const std::vector<scripted::Answer> readBacks[] = {
        {ReadReply("HC", 1, other)},
        {ReadReply("HC", 0, cid)}, // another slot's bytes
        {},                        // no reply in 60 s
    };
    for (const auto& readBack : readBacks) {
        // The write is acknowledged each time, so 27 comes from the read-back.
        printer.answers = {Text("@BDC PS\r\nHC:OK;")};
        printer.answers.insert(printer.answers.end(), readBack.begin(), readBack.end());
        EXPECT_EQ(control.SetCID("P", path, 1), 27);
    }
    ExpectReleased();
}

TEST_F(CidOperationsTest, SetRefusedBeforeAnythingIsSent)
{
    const std::string valid = WriteCidFile(Pattern(10));
    // A path that cannot be used gives 17, a size that is not accepted 153: 0 and 507 bytes fail,
    // while the SNMP test sends 506.
    const struct {
        const char* what;
        std::string path;
        int result;
    } files[] = {
        {"missing", (folder.Path() / "missing.cid").string(), 17},
        {"empty path", "", 17},
        {"NUL in the path", valid + std::string(1, '\0') + "x", 17},
        {"empty", WriteCidFile({}, "empty.cid"), 153},
        {"507 bytes", WriteCidFile(Pattern(507), "large.cid"), 153},
    };
    // The path with a NUL begins with the name of a valid file, so its 17 shows that it is not cut
    // at the NUL.
    for (const auto& c : files) {
        EXPECT_EQ(control.SetCID("P", c.path, 1), c.result) << c.what;
    }
    // From here the file is valid, so the results come from the printer or the queue: state 3
    // gives 32, a library that does not initialise 33, a pending job 32.
    printer.block = [](int) { return BlockOf({Field(0x01, {3})}); };
    EXPECT_EQ(control.SetCID("P", valid, 1), 32);
    printer.block = [](int) { return BlockOf({Field(0x01, {4})}); };
    printer.initializes = false;
    EXPECT_EQ(control.SetCID("P", valid, 1), 33);
    printer.initializes = true;
    script.jobs = {{false, 0}};
    EXPECT_EQ(control.SetCID("P", valid, 1), 32);
    EXPECT_TRUE(printer.sent.empty());
    ExpectReleased();
}

TEST_F(CidOperationsTest, SetOverSnmpFramesTheLargestCidInTheLongForm)
{
    printer.channelKind = kwapi::kChannelSnmp;
    const Bytes cid = Pattern(506);
    const std::string path = WriteCidFile(cid);
    // Neither the write's echo nor the read-back can come in one receive:
    // the slot is written and not checked, and nothing is waited for.
    const std::uint64_t start = time.clock.now;
    EXPECT_EQ(control.SetCID("P", path, 1), 153);
    EXPECT_LT(time.clock.now - start, 1000u);
    ASSERT_EQ(printer.sent.size(), 1u);
    const Bytes& write = printer.sent[0];
    ASSERT_GT(write.size(), 512u + 12u);
    EXPECT_EQ(write[0], 0x30);
    EXPECT_EQ(write[1], 0x82);
    EXPECT_EQ(static_cast<std::size_t>(write[2] << 8 | write[3]), write.size() - 4);
    Bytes command = {'h', 'c', 0xFC, 0, 0, 1};
    command.insert(command.end(), cid.begin(), cid.end());
    const Bytes identifier = Sotal::EncodeSubIdentifiers(command.data(), command.size());
    EXPECT_NE(std::search(write.begin(), write.end(), identifier.begin(), identifier.end()),
              write.end());
    ExpectReleased();
}

// Whether the read-back can come whole is a matter of the CID's size and the
// channel: 497 bytes on a raw channel, 433 over SNMP with the default
// community and enterprise number.
TEST_F(CidOperationsTest, SetOfACidTooLargeToReadBackIsNotChecked)
{
    const struct {
        std::int32_t kind;
        std::size_t size;
        const char* name;
        int result;
    } cases[] = {
        {kwapi::kChannelRawWithReply, 497, "HC", 0},
        {kwapi::kChannelRawWithReply, 498, "HC", 153},
        {kwapi::kChannelSnmp, 433, "hc", 0},
        {kwapi::kChannelSnmp, 434, "hc", 153},
    };
    for (const auto& c : cases) {
        printer.channelKind = c.kind;
        printer.sent.clear();
        const bool snmp = c.kind == kwapi::kChannelSnmp;
        const Bytes cid = snmp ? HighBytes(c.size) : Pattern(c.size);
        const std::string path = WriteCidFile(cid);
        const std::string name = c.name;
        // The write's reply (over SNMP its echo cannot fit one receive, so
        // none is read), then the read-back as one receive brings it.
        const scripted::Answer readBack = ReadReply(name, 1, cid);
        if (snmp) {
            printer.answers = {InResponse(readBack, 512 - 15 - 433)};
        } else {
            printer.answers = {Text("@BDC PS\r\n" + name + ":OK;"),
                               Cut(readBack, std::min<std::size_t>(512, 15 + c.size))};
        }
        EXPECT_EQ(control.SetCID("P", path, 1), c.result) << c.size;
        EXPECT_EQ(printer.sent.size(), c.result == 0 ? 2u : 1u) << c.size;
        printer.answers.clear();
    }
    ExpectReleased();
}

// The write's echo cannot fit one receive when the CID's bytes are all
// above 0x7F (two identifier bytes each): it is not waited for, and the
// read-back, which carries the bytes as they are, confirms the slot.
TEST_F(CidOperationsTest, SetOverSnmpDoesNotWaitForAnEchoThatCannotFit)
{
    printer.channelKind = kwapi::kChannelSnmp;
    const Bytes cid = HighBytes(300);
    const std::string path = WriteCidFile(cid);
    printer.answers = {InResponse(ReadReply("hc", 1, cid), 60)};
    const std::uint64_t start = time.clock.now;
    EXPECT_EQ(control.SetCID("P", path, 1), 0);
    EXPECT_LT(time.clock.now - start, 1000u);
    EXPECT_EQ(printer.sent.size(), 2u);
    ExpectReleased();
}

TEST_F(CidOperationsTest, SetAnswersOtherFailureWhenTheReadBackComesCutShort)
{
    const Bytes cid = Pattern(100);
    const std::string path = WriteCidFile(cid);
    Bytes other = cid;
    other[10] ^= 0xFF;
    const struct {
        scripted::Answer readBack;
        int result;
    } cases[] = {
        {Cut(ReadReply("HC", 1, cid), 64), 153},
        {Cut(ReadReply("HC", 1, cid), 15), 153},
        {Cut(ReadReply("HC", 1, other), 64), 27},
        {Cut(ReadReply("HC", 1, cid), 14), 27},
    };
    for (const auto& c : cases) {
        printer.answers = {Text("@BDC PS\r\nHC:OK;"), c.readBack};
        EXPECT_EQ(control.SetCID("P", path, 1), c.result);
    }
    ExpectReleased();
}

TEST_F(CidOperationsTest, GetWritesTheSlotsBytesWithTheirDate)
{
    const Bytes cid = Pattern(495);
    // A date asked for on slot 2 comes back as all zeros without the header being read; a date not
    // asked for is empty.
    const struct {
        int slot;
        bool withDate;
        std::uint8_t read;
        const char* date;
        bool headerRead;
    } cases[] = {
        {1, true, 1, "2026/12/21 09:08:07 GMT", true},
        {0, true, 0, "2026/12/21 09:08:07 GMT", true},
        {2, true, 2, "0000/00/00 00:00:00 GMT", false},
        {1, false, 1, "", false},
    };
    for (const auto& c : cases) {
        headersRead.clear();
        printer.sent.clear();
        printer.answers = {ReadReply("HC", c.read, cid)};
        // The old text shows that the call sets the date itself, even to empty.
        std::string date = "stale";
        EXPECT_EQ(control.GetCID("P", OutputPath(), c.slot, c.withDate, date), 0) << c.slot;
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(printer.sent, std::vector<Bytes>{Bytes({'H', 'C', 2, 0, 1, c.read})});
        EXPECT_EQ(Output(), cid);
        EXPECT_EQ(headersRead, c.headerRead ? std::vector<Bytes>{cid} : std::vector<Bytes>{});
    }
    ExpectReleased();
}

TEST_F(CidOperationsTest, GetWritesNoFileWithoutAValidReplyOrDate)
{
    const Bytes cid = Pattern(100);
    std::string date;
    const std::vector<scripted::Answer> replies[] = {
        {ReadReply("HC", 1, Pattern(496))},
        {ReadReply("HC", 1, cid, 0)},
        {ReadReply("HC", 2, cid)},
        {ReadReply("hc", 1, cid)},
        {Text("@BDC PS\r\nHC:NA;")},
        {},
        // Delivered short: the last byte, or every byte of the CID missing.
        {Cut(ReadReply("HC", 1, cid), 114)},
        {Cut(ReadReply("HC", 1, cid), 15)},
    };
    for (const auto& reply : replies) {
        printer.answers.assign(reply.begin(), reply.end());
        EXPECT_EQ(control.GetCID("P", OutputPath(), 1, true, date), 29);
        EXPECT_FALSE(OutputExists());
    }
    headerReads = false;
    printer.answers = {ReadReply("HC", 1, cid)};
    date = "stale";
    EXPECT_EQ(control.GetCID("P", OutputPath(), 1, true, date), 153);
    EXPECT_EQ(date, "");
    EXPECT_FALSE(OutputExists());
    headerReads = true;
    printer.answers = {ReadReply("HC", 1, cid)};
    const std::string nowhere = (folder.Path() / "missing" / "read.cid").string();
    EXPECT_EQ(control.GetCID("P", nowhere, 1, true, date), 153);
    ExpectReleased();
}

TEST_F(CidOperationsTest, GetOnAFullDiskLeavesTheEarlierFile)
{
    if (!corvid::test::FileSizeLimit::Supported()) {
        GTEST_SKIP() << "the host tests fill the disk of the Windows build";
    }
    folder.Write("read.cid", "the earlier CID");
    printer.answers = {ReadReply("HC", 1, Pattern(300))};
    std::string date;
    {
        const corvid::test::FileSizeLimit full(100);
        EXPECT_EQ(control.GetCID("P", OutputPath(), 1, false, date), 153);
    }
    EXPECT_EQ(Output(), scripted::B("the earlier CID"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
    ExpectReleased();
}

// With the default settings a reply of 434 CID bytes or more does not fit
// the 512 bytes of one receive: its tail never came.
TEST_F(CidOperationsTest, GetOverSnmpRefusesAReplyCutShortByTheReceive)
{
    printer.channelKind = kwapi::kChannelSnmp;
    for (std::size_t size : {433u, 434u, 495u}) {
        const Bytes cid = Pattern(size);
        printer.answers = {InResponse(ReadReply("hc", 1, cid), 512 - 15 - 433)};
        std::string date;
        EXPECT_EQ(control.GetCID("P", OutputPath(), 1, false, date), size == 433 ? 0 : 29) << size;
        EXPECT_EQ(OutputExists(), size == 433) << size;
        std::filesystem::remove(OutputPath());
    }
    ExpectReleased();
}

TEST_F(CidOperationsTest, GetOverSnmpUsesLowerCaseCommands)
{
    printer.channelKind = kwapi::kChannelSnmp;
    const Bytes cid = Pattern(64);
    // Bytes around the reply, as an SNMP answer brings them.
    scripted::Answer reply = ReadReply("hc", 1, cid);
    // The marker now starts six bytes in, so it has to be searched for rather than expected at the
    // front. The result is the byte count and must grow with the insert.
    reply.bytes.insert(reply.bytes.begin(), {0x30, 0x81, 0x70, 0x04, 0x81, 0x50});
    reply.result += 6;
    printer.answers = {reply};
    std::string date;
    EXPECT_EQ(control.GetCID("P", OutputPath(), 1, false, date), 0);
    EXPECT_EQ(Output(), cid);
    ASSERT_EQ(printer.sent.size(), 1u);
    const Bytes read = {'h', 'c', 2, 0, 1, 1};
    const Bytes identifier = Sotal::EncodeSubIdentifiers(read.data(), read.size());
    EXPECT_NE(std::search(printer.sent[0].begin(), printer.sent[0].end(), identifier.begin(),
                          identifier.end()),
              printer.sent[0].end());
    ExpectReleased();
}

} // namespace
