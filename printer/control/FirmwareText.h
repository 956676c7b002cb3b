// The firmware version text the printer gives to the version command.
#pragma once

#include "channel/ReplyBuffer.h"

#include <string>

namespace Sotal {

// The firmware version text from the reply to the version command.
std::string FirmwareTextFromReply(const ReplyBuffer& reply);

} // namespace Sotal
