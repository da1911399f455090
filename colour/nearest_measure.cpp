// The measured part of the nearest colour: what the table is made of, shared
// by the table's generator and the colour core.
#include <array>
#include <cmath>
#include <limits>

#include "colour/nearest.h"
#include "colour/palette.h"

namespace colour {

namespace {

constexpr int kDrop = 8 - kNearestCubeBits;
constexpr int kCubeSide = 1 << kNearestCubeBits;

const std::array<CieLab, kC64Colours>& PaletteCieLab() {
    static const std::array<CieLab, kC64Colours> palette = [] {
        std::array<CieLab, kC64Colours> lab{};
        for (int i = 0; i < kC64Colours; ++i)
            lab[std::size_t(i)] = CieLabOf(PaletteLinear()[std::size_t(i)]);
        return lab;
    }();
    return palette;
}

// The linear light of a coded value 0-255 that need not be whole.
float Decode(double coded) {
    const double c = coded / 255.0;
    return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

}  // namespace

tessaro::C64Index NearestC64(const CieLab& colour) {
    const std::array<CieLab, kC64Colours>& palette = PaletteCieLab();
    tessaro::C64Index best = 0;
    double bestDifference = std::numeric_limits<double>::max();
    for (int k = 0; k < kC64Colours; ++k) {
        const double difference = Ciede2000(colour, palette[std::size_t(k)]);
        if (difference < bestDifference) {
            bestDifference = difference;
            best = tessaro::C64Index(k);
        }
    }
    return best;
}

Linear NearestCubeCentre(int cube) {
    // The centre of codes 4k .. 4k + 3 is 4k + 1.5.
    constexpr double kCentre = ((1 << kDrop) - 1) / 2.0;
    const auto centre = [](int k) { return Decode(double(k << kDrop) + kCentre); };
    return {centre(cube & (kCubeSide - 1)), centre((cube >> kNearestCubeBits) & (kCubeSide - 1)),
            centre(cube >> (2 * kNearestCubeBits))};
}

}  // namespace colour
