#include "colour/nearest.h"

#include <bit>
#include <limits>

#include "colour/palette.h"

namespace colour {

namespace {

constexpr int kCubeBits = 5;                    // the top bits of each channel that pick a cube
constexpr int kCubeSide = 1 << kCubeBits;       // cubes along each channel
constexpr int kCodesPerCube = 256 / kCubeSide;  // codes of a channel in one cube
constexpr int kCubes = kCubeSide * kCubeSide * kCubeSide;
constexpr int kDrop = 8 - kCubeBits;

int CubeOf(platform::ColourValue colour) {
    return int((colour & 0xFF) >> kDrop) | int(((colour >> 8) & 0xFF) >> kDrop) << kCubeBits |
           int(((colour >> 16) & 0xFF) >> kDrop) << (2 * kCubeBits);
}

const std::array<CieLab, kC64Colours>& PaletteCieLab() {
    static const std::array<CieLab, kC64Colours> palette = [] {
        std::array<CieLab, kC64Colours> lab{};
        for (int i = 0; i < kC64Colours; ++i)
            lab[std::size_t(i)] = CieLabOf(PaletteLinear()[std::size_t(i)]);
        return lab;
    }();
    return palette;
}

// The nearest of the candidates, measured.
tessaro::C64Index NearestOf(const CieLab& colour, std::uint16_t candidates) {
    const std::array<CieLab, kC64Colours>& palette = PaletteCieLab();
    tessaro::C64Index best = 0;
    double bestDifference = std::numeric_limits<double>::max();
    for (; candidates != 0; candidates &= std::uint16_t(candidates - 1)) {
        const int k = std::countr_zero(candidates);
        const double difference = Ciede2000(colour, palette[std::size_t(k)]);
        if (difference < bestDifference) {
            bestDifference = difference;
            best = tessaro::C64Index(k);
        }
    }
    return best;
}

constexpr std::uint16_t kAll = 0xFFFF;

CieLab LabOf(platform::ColourValue colour) {
    return CieLabOf(LinearOf(colour));
}

// The candidates of cube `cube`, from its eight corners and its centre.
std::uint16_t MakeCube(int cube) {
    const int base[3] = {(cube & (kCubeSide - 1)) * kCodesPerCube,
                         ((cube >> kCubeBits) & (kCubeSide - 1)) * kCodesPerCube,
                         (cube >> (2 * kCubeBits)) * kCodesPerCube};
    const std::array<CieLab, kC64Colours>& palette = PaletteCieLab();
    std::uint16_t candidates = 0;
    const auto sample = [&](int r, int g, int b) {
        const CieLab lab = LabOf(platform::ColourValue(r) | platform::ColourValue(g) << 8 |
                                 platform::ColourValue(b) << 16);
        std::array<double, kC64Colours> difference{};
        double least = std::numeric_limits<double>::max();
        for (int k = 0; k < kC64Colours; ++k) {
            difference[std::size_t(k)] = Ciede2000(lab, palette[std::size_t(k)]);
            least = std::min(least, difference[std::size_t(k)]);
        }
        for (int k = 0; k < kC64Colours; ++k)
            if (difference[std::size_t(k)] <= least + NearestColours::kCandidateMargin)
                candidates |= std::uint16_t(1u << k);
    };
    constexpr int kLast = kCodesPerCube - 1;
    for (int corner = 0; corner < 8; ++corner)
        sample(base[0] + (corner & 1) * kLast, base[1] + ((corner >> 1) & 1) * kLast,
               base[2] + (corner >> 2) * kLast);
    sample(base[0] + kCodesPerCube / 2, base[1] + kCodesPerCube / 2, base[2] + kCodesPerCube / 2);
    return candidates;
}

}  // namespace

tessaro::C64Index NearestC64(const CieLab& colour) {
    return NearestOf(colour, kAll);
}

NearestColours::NearestColours() : cubes_(kCubes, 0) {}

std::uint16_t NearestColours::Candidates(platform::ColourValue colour) {
    std::uint16_t& cube = cubes_[std::size_t(CubeOf(colour))];
    if (cube == 0) cube = MakeCube(CubeOf(colour));
    return cube;
}

tessaro::C64Index NearestColours::Of(platform::ColourValue colour) {
    const std::uint16_t candidates = Candidates(colour);
    if ((candidates & (candidates - 1)) == 0)
        return tessaro::C64Index(std::countr_zero(candidates));
    return NearestOf(LabOf(colour), candidates);
}

void NearestColours::Row(std::span<const platform::ColourValue> colours,
                         tessaro::C64Index* indices) {
    for (std::size_t i = 0; i < colours.size(); ++i) indices[i] = Of(colours[i]);
}

}  // namespace colour
