// The result codes of the printer program's answers.
#pragma once

namespace Sotal {

namespace Result {
// The codes are distinct and ascend with gaps between them, so compare with the names and never
// use a code as an index. Only success is 0; every other code is above it.
constexpr int kSuccess = 0;
constexpr int kNotSupported = 4;
constexpr int kMalformedRequest = 5;
constexpr int kPreparingJobFailed = 6;
constexpr int kSpoolerFailure = 10;
constexpr int kCidFileOpenFailed = 17;
constexpr int kChannelKindFailed = 21;
constexpr int kJobNotArrived = 24;
constexpr int kPrintingError = 26;
constexpr int kCidMismatch = 27;
constexpr int kStatusReadFailed = 28;
constexpr int kCidReplyMalformed = 29;
constexpr int kNotReady = 30;
constexpr int kBusy = 32;
constexpr int kOpenFailed = 33;
constexpr int kOtherFailure = 153;
} // namespace Result

} // namespace Sotal
