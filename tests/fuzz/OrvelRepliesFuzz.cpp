// Every reply decoder of the spectrometer SDK on arbitrary bytes: none may
// read past its input, and what a decoder accepts must hold together.
#include "orvel/ReplyDecoders.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ORVEL;
    // Exactly the input on the heap, so any read past it is caught.
    const Bytes reply(data, data + size);

    std::string word;
    if (DecodeStatusWord(reply, Commands::kCalibrate, word) == 0 && word.size() + 8 > reply.size())
        std::abort();

    std::uint32_t stored = 0;
    std::uint64_t replySize = 0;
    if (DecodeResultSize(reply, stored, replySize) == 0 && replySize != std::uint64_t{stored} + 8)
        std::abort();

    const std::size_t capacity = size / kRecordSize;
    std::vector<ColorMeasurementResult> results(capacity);
    if (DecodeResultData(reply, results.data(), capacity) == 0) {
        const std::size_t decoded = (size - 8) / kRecordSize;
        for (std::size_t i = 0; i < decoded; ++i)
            if (results[i].firstWavelength != 400 || results[i].lastWavelength != 700 ||
                results[i].word0 > 255)
                std::abort();
    }

    DeviceStatus status{};
    if (DecodeDeviceStatus(reply, status) == 0 && (status.word1 > 255 || status.word6 > 255))
        std::abort();
    return 0;
}
