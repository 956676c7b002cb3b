#include "channel/StatusBlockStore.h"

#include "corvid/LittleEndian.h"

#include <algorithm>

namespace Sotal {

std::optional<std::span<const std::uint8_t>> StatusBlockFields(const std::uint8_t* bytes,
                                                               std::size_t available)
{
    if (bytes == nullptr) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> block(bytes, available);
    const std::optional<std::uint16_t> length = corvid::ReadLittleEndian16(block);
    if (!length || *length == 0) {
        return std::nullopt;
    }
    return block.subspan(2, std::min<std::size_t>(*length, available - 2));
}

} // namespace Sotal
