// Bounds-checked reads of little-endian 16- and 32-bit values from bytes that
// came from outside: a value whose bytes did not all arrive is nothing, never
// a read past the end. Header-only and without dependencies, so that the
// platform layer below the common library reads its images with it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvid {

namespace detail {

template <typename Value>
std::optional<Value> ReadLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(Value))
        return std::nullopt;
    Value value = 0;
    for (std::size_t i = sizeof(Value); i-- > 0;)
        value = static_cast<Value>(value << 8 | bytes[offset + i]);
    return value;
}

} // namespace detail

// The value whose low byte stands at offset of bytes.
inline std::optional<std::uint16_t> ReadLittleEndian16(std::span<const std::uint8_t> bytes,
                                                       std::size_t offset = 0)
{
    return detail::ReadLittleEndian<std::uint16_t>(bytes, offset);
}

inline std::optional<std::uint32_t> ReadLittleEndian32(std::span<const std::uint8_t> bytes,
                                                       std::size_t offset = 0)
{
    return detail::ReadLittleEndian<std::uint32_t>(bytes, offset);
}

} // namespace corvid
