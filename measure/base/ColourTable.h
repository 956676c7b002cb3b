// Colour codes of the chart library to the RGB values of the chart
// information file.
#pragma once

#include <array>
#include <cstdint>

using Rgb = std::array<std::uint8_t, 3>;

// White for a code the table does not hold.
Rgb ColourOfCode(int code);
