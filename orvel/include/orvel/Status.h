// Statuses every SDK entry point answers.
#pragma once

#include <contracts/OrvelIo.h>

namespace ORVEL {

inline constexpr int kSuccess = 0;
inline constexpr int kOutOfMemory = 1;
inline constexpr int kInvalidArgument = 3;
inline constexpr int kNoStartByte = 5; // an I/O-level status of the reply read
inline constexpr int kFailure = 6;
inline constexpr int kRefused = 7;
inline constexpr int kNoAnswer = 8;
inline constexpr int kIncompleteReply = 100; // an I/O-level status of the reply read

// An I/O library status passed upward.
inline constexpr int IoFailure(unsigned status)
{
    return 100000 + static_cast<int>(status);
}

} // namespace ORVEL
