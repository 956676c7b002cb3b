// The statuses this stand-in answers besides 0; the program translates them
// through its own table.
#pragma once

namespace xritesim {

enum Status : int {
    kOk = 0,
    kFailure = 1,
    kInvalidKey = 9,
    kInvalidValue = 10,
    kInvalidHandle = 11, // unknown handle, or the device is not open
    kDeviceGone = 12,    // the device was unplugged
    kBufferTooSmall = 14,
    kSampleOutOfRange = 15,
    kNotCalibrated = 17,
    kNoMeasurement = 19, // triggered in a scan mode without a pass to read
    kAlreadyOpen = 51,
};

} // namespace xritesim
