#include "ScriptedKwapi.h"

#include "channel/PrinterLibrary.h"

#include <gtest/gtest.h>

using namespace Sotal;
using scripted::Bytes;

namespace {

// A binding that opens without a library: the exchanges are scripted.
class OpenedScriptedKwapi final : public scripted::ScriptedKwapi {
public:
    using ScriptedKwapi::ScriptedKwapi;
    bool InitKwapi(const std::string&) override { return initResult; }
    bool initResult = true;
};

class PrinterLibraryTest : public ::testing::Test {
protected:
    IPrinterLibrary Library()
    {
        // The lambda reads initResult when it runs, so a test must set it before Open.
        return IPrinterLibrary(settings, [this] {
            auto binding = std::make_unique<OpenedScriptedKwapi>(clock);
            binding->initResult = initResult;
            binding->AddChannel(kwapi::kChannelRawWithReply);
            // 0x05 lacks bit 1 of the three low flags, which makes this SNMP entry unusable.
            binding->AddChannel(kwapi::kChannelSnmp, 0x05);
            // The library owns the binding; this pointer is good only as long as the library keeps
            // it.
            made = binding.get();
            return binding;
        });
    }
    corvid::test::ManualClockScope scope;
    corvid::test::ManualClock& clock = scope.clock;
    ChannelSettings settings;
    bool initResult = true;
    OpenedScriptedKwapi* made = nullptr;
};

TEST_F(PrinterLibraryTest, WithoutABindingNothingIsExchanged)
{
    IPrinterLibrary library(settings);
    ReplyBuffer reply{};
    const std::uint8_t command[] = {'v', 'i', 1, 0, 0};
    bool isSnmp = true;
    EXPECT_TRUE(library.SendCommand(command, sizeof command, reply, true));
    EXPECT_FALSE(library.GetChannelKind(isSnmp));
    EXPECT_FALSE(library.IsOpen());
}

TEST_F(PrinterLibraryTest, FailedOpenKeepsNoBinding)
{
    initResult = false;
    IPrinterLibrary library = Library();
    EXPECT_FALSE(library.Open("P"));
    EXPECT_FALSE(library.IsOpen());
}

TEST_F(PrinterLibraryTest, SendCommandSettlesTheKindFromTheSizeAnswer)
{
    IPrinterLibrary library = Library();
    ASSERT_TRUE(library.Open("Printer One"));
    const Bytes answer = scripted::B("@BDC PS\r\nvi:00:SB15KC;0A;");
    made->answers = {{static_cast<int>(answer.size()), answer}};
    ReplyBuffer reply{};
    const std::uint8_t command[] = {'v', 'i', 1, 0, 0};
    EXPECT_TRUE(library.SendCommand(command, sizeof command, reply, true));
    // The size answer (16) is no kind: the list decides, the unusable SNMP
    // entry is passed over, the direct exchange opens the one-way kind.
    EXPECT_EQ(made->listCalls, 3);
    EXPECT_EQ(made->openedKinds, std::vector<std::int32_t>{kwapi::kChannelRawOneWay});
    EXPECT_EQ(made->openedPrinter, "Printer One");
    EXPECT_TRUE(std::equal(answer.begin(), answer.end(), reply.begin()));

    bool isSnmp = true;
    EXPECT_TRUE(library.GetChannelKind(isSnmp));
    EXPECT_FALSE(isSnmp);
}

} // namespace
