// Where an exchange with the printer leaves the reply to a command.
#pragma once

#include "kwapi/Kwapi.h"

#include <array>
#include <cstdint>

namespace Sotal {

using ReplyBuffer = std::array<std::uint8_t, kwapi::kTransferSize>;

} // namespace Sotal
