// Where a status read leaves the printer's status block: a 16-bit
// little-endian length L, then L bytes of fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Sotal {

class StatusBlockStore {
public:
    virtual ~StatusBlockStore() = default;
    // Takes a copy of the block that starts at bytes, of which at most
    // available bytes may be read, in place of the one held. A block of
    // length 0, or without its length, is not kept: false.
    virtual bool Store(const std::uint8_t* bytes, std::size_t available) = 0;
    // Forgets the block held.
    virtual void Clear() = 0;
};

} // namespace Sotal
