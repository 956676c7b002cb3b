#include "control/FirmwareText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(FirmwareTextFromReply, MarkerCommandAndCodeRemovedTextCutBeforeLastSemicolon)
{
    const struct {
        std::string reply;
        std::string text;
    } cases[] = {
        {"@BDC PS\r\nvi:00:AB12KC;X;", "AB12KC;X"},
        {"vi:00:AB12KC", std::string("AB12KC\0", 7)},
        {"00:vi:AB12KC", std::string("vi:AB12KC\0", 10)},
        {"", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        Sotal::ReplyBuffer reply{};
        std::copy(c.reply.begin(), c.reply.end(), reply.begin());
        EXPECT_EQ(Sotal::FirmwareTextFromReply(reply), c.text) << c.reply;
    }
    // A reply that fills the buffer is read no further.
    Sotal::ReplyBuffer full;
    full.fill('7');
    EXPECT_EQ(Sotal::FirmwareTextFromReply(full), std::string(512, '7') + '\0');
}

} // namespace
