// Where a status read leaves the printer's status block: a 16-bit
// little-endian length L, then L bytes of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Sotal {

// The field bytes a block that starts at bytes keeps, of which at most
// available bytes came: a length past them is cut to them. Nothing for a
// block of length 0 or without its length.
std::optional<std::span<const std::uint8_t>> StatusBlockFields(const std::uint8_t* bytes,
                                                               std::size_t available);

class StatusBlockStore {
public:
    virtual ~StatusBlockStore() = default;
    // Takes a copy of the block that starts at bytes, of which at most
    // available bytes may be read, in place of the one held: the fields
    // StatusBlockFields keeps, or none (false) when it keeps nothing.
    virtual bool Store(const std::uint8_t* bytes, std::size_t available) = 0;
};

} // namespace Sotal
