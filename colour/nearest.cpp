#include "colour/nearest.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "colour/palette.h"

namespace colour {

namespace {

constexpr int kCubeBits = 5;                    // the top bits of each channel that pick a cube
constexpr int kCubeSide = 1 << kCubeBits;       // cubes along each channel
constexpr int kCodesPerCube = 256 / kCubeSide;  // codes of a channel in one cube
constexpr int kCubes = kCubeSide * kCubeSide * kCubeSide;

int CubeOf(platform::ColourValue colour) {
    constexpr int kDrop = 8 - kCubeBits;
    return int((colour & 0xFF) >> kDrop) | int(((colour >> 8) & 0xFF) >> kDrop) << kCubeBits |
           int(((colour >> 16) & 0xFF) >> kDrop) << (2 * kCubeBits);
}

// The linear sRGB to cone responses matrix of OKLab and the one from their
// cube roots to L, a, b (as in OkLabOf).
constexpr double kToCones[3][3] = {{0.4122214708, 0.5363325363, 0.0514459929},
                                   {0.2119034982, 0.6806995451, 0.1073969566},
                                   {0.0883024619, 0.2817188376, 0.6299787005}};
constexpr double kToLab[3][3] = {{0.2104542553, 0.7936177850, -0.0040720468},
                                 {1.9779984951, -2.4285922050, 0.4505937099},
                                 {0.0259040371, 0.7827717662, -0.8086757660}};

// Every cone matrix entry is positive: the cone responses of a cube lie
// between those of its lowest and its highest corner.
constexpr bool ConesGrowWithEachChannel() {
    for (const auto& row : kToCones)
        for (double entry : row)
            if (entry <= 0) return false;
    return true;
}
static_assert(ConesGrowWithEachChannel());

std::uint16_t CubeCandidates(int red, int green, int blue) {
    const std::array<float, 256>& linear = LinearOfCode();
    const int codes[3] = {red * kCodesPerCube, green * kCodesPerCube, blue * kCodesPerCube};
    double low[3];
    double high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = linear[std::size_t(codes[c])];
        high[c] = linear[std::size_t(codes[c] + kCodesPerCube - 1)];
    }
    // The cube roots of the cone responses, from the two corners.
    double rootLow[3];
    double rootHigh[3];
    for (int i = 0; i < 3; ++i) {
        double lo = 0;
        double hi = 0;
        for (int c = 0; c < 3; ++c) {
            lo += kToCones[i][c] * low[c];
            hi += kToCones[i][c] * high[c];
        }
        rootLow[i] = std::cbrt(lo);
        rootHigh[i] = std::cbrt(hi);
    }
    // The box in OKLab that holds the cube.
    double boxLow[3];
    double boxHigh[3];
    for (int i = 0; i < 3; ++i) {
        boxLow[i] = boxHigh[i] = 0;
        for (int j = 0; j < 3; ++j) {
            const double a = kToLab[i][j] * rootLow[j];
            const double b = kToLab[i][j] * rootHigh[j];
            boxLow[i] += std::min(a, b);
            boxHigh[i] += std::max(a, b);
        }
    }
    // A colour can be nearest only if its least distance to the box is no
    // more than the greatest distance of some colour to it.
    const std::array<OkLab, kC64Colours>& palette = PaletteOkLab();
    std::array<double, kC64Colours> least{};
    double leastGreatest = std::numeric_limits<double>::max();
    for (int k = 0; k < kC64Colours; ++k) {
        const double q[3] = {palette[std::size_t(k)].l, palette[std::size_t(k)].a,
                             palette[std::size_t(k)].b};
        double lo = 0;
        double hi = 0;
        for (int i = 0; i < 3; ++i) {
            const double below = std::max(0.0, boxLow[i] - q[i]);
            const double above = std::max(0.0, q[i] - boxHigh[i]);
            lo += (below + above) * (below + above);
            const double far = std::max(std::abs(q[i] - boxLow[i]), std::abs(q[i] - boxHigh[i]));
            hi += far * far;
        }
        least[std::size_t(k)] = lo;
        leastGreatest = std::min(leastGreatest, hi);
    }
    // A margin far above the float error of the measured distances.
    constexpr double kMargin = 1e-5;
    std::uint16_t candidates = 0;
    for (int k = 0; k < kC64Colours; ++k)
        if (least[std::size_t(k)] <= leastGreatest + kMargin) candidates |= std::uint16_t(1u << k);
    return candidates;
}

const std::vector<std::uint16_t>& Table() {
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> cubes(kCubes);
        for (int b = 0; b < kCubeSide; ++b)
            for (int g = 0; g < kCubeSide; ++g)
                for (int r = 0; r < kCubeSide; ++r)
                    cubes[std::size_t(r | g << kCubeBits | b << (2 * kCubeBits))] =
                        CubeCandidates(r, g, b);
        return cubes;
    }();
    return table;
}

// The nearest of the candidates, measured.
tessaro::C64Index NearestOf(const OkLab& colour, std::uint16_t candidates) {
    const std::array<OkLab, kC64Colours>& palette = PaletteOkLab();
    tessaro::C64Index best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (; candidates != 0; candidates &= std::uint16_t(candidates - 1)) {
        const int k = std::countr_zero(candidates);
        const float distance = DistanceSquared(colour, palette[std::size_t(k)]);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = tessaro::C64Index(k);
        }
    }
    return best;
}

constexpr std::uint16_t kAll = 0xFFFF;

}  // namespace

tessaro::C64Index NearestC64(const OkLab& colour) {
    return NearestOf(colour, kAll);
}

std::uint16_t NearestCandidates(platform::ColourValue colour) {
    return Table()[std::size_t(CubeOf(colour))];
}

tessaro::C64Index NearestC64(platform::ColourValue colour) {
    const std::uint16_t candidates = NearestCandidates(colour);
    if ((candidates & (candidates - 1)) == 0)
        return tessaro::C64Index(std::countr_zero(candidates));
    return NearestOf(OkLabOf(LinearOf(colour)), candidates);
}

void NearestC64Row(std::span<const platform::ColourValue> colours, tessaro::C64Index* indices) {
    const std::vector<std::uint16_t>& table = Table();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint16_t candidates = table[std::size_t(CubeOf(colours[i]))];
        indices[i] = (candidates & (candidates - 1)) == 0
                         ? tessaro::C64Index(std::countr_zero(candidates))
                         : NearestOf(OkLabOf(LinearOf(colours[i])), candidates);
    }
}

}  // namespace colour
