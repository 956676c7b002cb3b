/*
 * Computes a reflectance for each wavelength sample as the average of the three ink values,
 * weighted by smooth blue, green and red bands, plus an offset that depends on the patch's place
 * alone, so equal inputs give equal spectra.
 */
#include "PrintedSpectrum.h"

#include <cmath>

namespace chartsheet {

Spectrum PrintedSpectrum(double red, double green, double blue, const SheetPatch& where)
{
    // The page counts from 1 here, as in the chart files.
    const double tint =
        0.6 * std::sin(0.7 * where.position + 1.3 * where.line + 2.1 * (where.page + 1));
    Spectrum out{};
    for (int k = 0; k < kSamples; ++k) {
        const double wavelength = 380.0 + 10.0 * k;
        const double blueBand = std::exp(-std::pow((wavelength - 445.0) / 45.0, 2));
        const double greenBand = std::exp(-std::pow((wavelength - 535.0) / 45.0, 2));
        const double redBand = 1.0 / (1.0 + std::exp(-(wavelength - 595.0) / 18.0));
        // Dividing by the summed weights keeps mix within 0 to 1, so the result runs from 3 to 92
        // before a tint of at most 0.6 either way.
        const double mix = (red * redBand + green * greenBand + blue * blueBand) /
                           (redBand + greenBand + blueBand);
        out[static_cast<std::size_t>(k)] = static_cast<float>(3.0 + 89.0 * mix + tint);
    }
    return out;
}

} // namespace chartsheet
