// The printer program's parsers of outside bytes: the printer's status block
// (every field id looked up, so every walk runs to its end) and the host's
// request tokens.
#include "RequestToken.h"
#include "status/StatusReply.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sotal::StatusReply reply;
    if (reply.Store(data, size)) {
        for (int id = 0; id < 256; ++id) {
            reply.FirstDataByte(static_cast<std::uint8_t>(id));
        }
    }
    const std::string token(reinterpret_cast<const char*>(data), size);
    for (const auto& field : pressbridge::SplitRequest(token)) {
        pressbridge::ReadInteger(field);
        pressbridge::SplitPieces(field, "::");
    }
    return 0;
}
