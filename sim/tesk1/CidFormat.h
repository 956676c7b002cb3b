// The CID format of the chart library stand-in: little-endian 32-bit values,
// a fixed header and one colour record per patch of the chart.
//
//   0  six int32   date handed to TSKG_GenerateCidBinary (year .. second)
//  24  uint32      magic "TKC1"
//  28  int32       chart number
//  32  int32       model code
//  36  int32       patch count
//  40  16 bytes    carried over: never written by the library, so a pre-filled
//                  buffer keeps them
//  56  per patch   three float32: red, green and blue band means of the
//                  corrected spectrum; slot of (line, position) is
//                  position * lines + line
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesk1sim {

constexpr std::size_t kCidDateOffset = 0;
constexpr std::size_t kCidMagicOffset = 24;
constexpr std::size_t kCidChartOffset = 28;
constexpr std::size_t kCidModelOffset = 32;
constexpr std::size_t kCidPatchCountOffset = 36;
constexpr std::size_t kCidCarriedOffset = 40;
constexpr std::size_t kCidCarriedSize = 16;
constexpr std::size_t kCidHeaderSize = 56;
constexpr std::size_t kCidPatchRecordSize = 12;
constexpr std::uint32_t kCidMagic = 0x31434B54; // "TKC1"

// The third value of TSKG_GetContainerSize: colour values per patch record.
constexpr std::int32_t kCidValuesPerPatch = 3;

constexpr std::size_t CidSize(std::size_t patchCount)
{
    return kCidHeaderSize + patchCount * kCidPatchRecordSize;
}

} // namespace tesk1sim
