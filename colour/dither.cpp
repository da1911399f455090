#include "colour/dither.h"

#include <algorithm>
#include <cmath>

#include "colour/nearest.h"
#include "colour/palette.h"

namespace colour {

namespace {

// Bayer's threshold map of side `side` (a power of two up to 8): each doubling
// puts 4 m, 4 m + 2, 4 m + 3, 4 m + 1 in the four quarters.
std::vector<std::uint8_t> BayerMap(int side) {
    std::vector<std::uint8_t> map{0};
    for (int n = 1; n < side; n *= 2) {
        std::vector<std::uint8_t> next(std::size_t(4 * n * n));
        constexpr int kQuarter[2][2] = {{0, 2}, {3, 1}};
        for (int y = 0; y < 2 * n; ++y)
            for (int x = 0; x < 2 * n; ++x)
                next[std::size_t(y * 2 * n + x)] = std::uint8_t(
                    4 * map[std::size_t((y % n) * n + x % n)] + kQuarter[y / n][x / n]);
        map = std::move(next);
    }
    return map;
}

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

Linear Clamped(const Linear& c) {
    return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
}

// The C64 colours in order of their brightness (luminance Y in linear light).
std::array<std::uint8_t, kC64Colours> ByBrightness() {
    std::array<std::uint8_t, kC64Colours> order{};
    std::array<float, kC64Colours> brightness{};
    for (int i = 0; i < kC64Colours; ++i) {
        const Linear& c = PaletteLinear()[std::size_t(i)];
        brightness[std::size_t(i)] = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
        order[std::size_t(i)] = std::uint8_t(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return brightness[a] < brightness[b]; });
    return order;
}

// A cell's share of the error by kernel: (dx, dy, weight).
struct Spread {
    int dx;
    int dy;
    float weight;
};

std::span<const Spread> SpreadOf(DitherSettings::Kernel kernel) {
    static constexpr Spread kFloydSteinberg[] = {
        {1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
    static constexpr Spread kSierraLite[] = {{1, 0, 2 / 4.0f}, {-1, 1, 1 / 4.0f}, {0, 1, 1 / 4.0f}};
    static constexpr Spread kSierra2[] = {{1, 0, 4 / 16.0f},  {2, 0, 3 / 16.0f}, {-2, 1, 1 / 16.0f},
                                          {-1, 1, 2 / 16.0f}, {0, 1, 3 / 16.0f}, {1, 1, 2 / 16.0f},
                                          {2, 1, 1 / 16.0f}};
    switch (kernel) {
        case DitherSettings::Kernel::kSierraLite:
            return kSierraLite;
        case DitherSettings::Kernel::kSierra2:
            return kSierra2;
        case DitherSettings::Kernel::kFloydSteinberg:
            break;
    }
    return kFloydSteinberg;
}

// The CIE L*a*b* distance (CIE 1976 Delta E*ab): cheaper than CIEDE2000, and
// enough to tell whether a colour is still about as near as another.
double Distance(const CieLab& x, const CieLab& y) {
    return std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) +
                     (x.b - y.b) * (x.b - y.b));
}

// CieLabOf of a colour of channels 0-1 for the keep test, with L*a*b*'s
// compression of each tristimulus value (0-1 for such colours) interpolated in
// a table of 1024 steps instead of a cube root each: at most 0.04 from
// CieLabOf (measured over a lattice of 101^3 colours), far below the keep
// margin.
CieLab KeepTestLab(const Linear& c) {
    constexpr int kSteps = 1024;
    static const std::array<float, kSteps + 2> compressed = [] {
        std::array<float, kSteps + 2> table{};
        constexpr double kDelta = 6.0 / 29.0;
        for (int i = 0; i < kSteps + 2; ++i) {
            const double t = double(i) / kSteps;
            table[std::size_t(i)] =
                float(t > kDelta * kDelta * kDelta ? std::cbrt(t)
                                                   : t / (3 * kDelta * kDelta) + 4.0 / 29.0);
        }
        return table;
    }();
    const auto f = [](float t) {
        const float at = std::clamp(t, 0.0f, 1.0f) * kSteps;
        const int i = int(at);
        const float share = at - float(i);
        return compressed[std::size_t(i)] +
               share * (compressed[std::size_t(i) + 1] - compressed[std::size_t(i)]);
    };
    // Linear sRGB to CIE XYZ relative to the D65 white, as CieLabOf.
    const float fx = f((0.4124564f * c.r + 0.3575761f * c.g + 0.1804375f * c.b) / 0.95047f);
    const float fy = f(0.2126729f * c.r + 0.7151522f * c.g + 0.0721750f * c.b);
    const float fz = f((0.0193339f * c.r + 0.1191920f * c.g + 0.9503041f * c.b) / 1.08883f);
    return {116.0 * fy - 16, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Error rows reach two cells beyond either side.
constexpr int kErrorMargin = 2;

}  // namespace

CellColours::CellColours(Dither dither, DitherSettings settings)
    : dither_(dither), settings_(settings) {
    if (dither_ == Dither::kOrdered) {
        thresholds_ = BayerMap(settings_.mapSide);
        mixColours_.assign(std::size_t(1) << kMixSlotBits, platform::kOutsideColour);
        mixes_.resize(mixColours_.size() * thresholds_.size());
    }
}

void CellColours::Quantise(std::span<const platform::ColourValue> colours, int width, int height,
                           tessaro::C64Index* indices) {
    const std::size_t cells = std::size_t(width) * std::size_t(height);
    switch (dither_) {
        case Dither::kNone:
            NearestC64Row(colours.first(cells), indices);
            return;
        case Dither::kOrdered:
            Ordered(colours, width, height, indices);
            return;
        case Dither::kDiffusion:
            Diffusion(colours, width, height, indices);
            return;
    }
}

const std::uint8_t* CellColours::MixOf(platform::ColourValue colour) {
    colour &= 0xFFFFFF;
    // A multiplicative hash of the colour picks its slot.
    constexpr std::uint32_t kHash = 0x9E3779B1u;
    const std::size_t slot = (colour * kHash) >> (32 - kMixSlotBits);
    std::uint8_t* mix = &mixes_[slot * thresholds_.size()];
    if (mixColours_[slot] == colour) return mix;
    mixColours_[slot] = colour;
    static const std::array<std::uint8_t, kC64Colours> order = ByBrightness();
    const std::array<Linear, kC64Colours>& palette = PaletteLinear();
    const Linear target = LinearOf(colour);
    const int count = settings_.mapSide * settings_.mapSide;
    std::array<int, kC64Colours> uses{};
    Linear error{};
    for (int k = 0; k < count; ++k) {
        const float share = settings_.mixErrorShare;
        const Linear attempt = Clamped(
            {target.r + share * error.r, target.g + share * error.g, target.b + share * error.b});
        const tessaro::C64Index chosen = NearestC64(ColourOf(attempt));
        ++uses[chosen];
        const Linear& c = palette[chosen];
        error = {error.r + target.r - c.r, error.g + target.g - c.g, error.b + target.b - c.b};
    }
    // The mix's colours by brightness: threshold t takes the t-th.
    int at = 0;
    for (std::uint8_t index : order)
        for (int n = 0; n < uses[index]; ++n) mix[at++] = index;
    return mix;
}

void CellColours::Ordered(std::span<const platform::ColourValue> colours, int width, int height,
                          tessaro::C64Index* indices) {
    const int side = settings_.mapSide;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t cell = std::size_t(y * width + x);
            const std::uint8_t* mix = MixOf(colours[cell]);
            indices[cell] = mix[thresholds_[std::size_t((y % side) * side + x % side)]];
        }
    }
}

void CellColours::Diffusion(std::span<const platform::ColourValue> colours, int width, int height,
                            tessaro::C64Index* indices) {
    const bool keep = previousWidth_ == width && previousHeight_ == height;
    const std::array<Linear, kC64Colours>& palette = PaletteLinear();
    static const std::array<CieLab, kC64Colours> paletteLab = [] {
        std::array<CieLab, kC64Colours> lab{};
        for (int i = 0; i < kC64Colours; ++i)
            lab[std::size_t(i)] = CieLabOf(PaletteLinear()[std::size_t(i)]);
        return lab;
    }();
    const std::span<const Spread> spread = SpreadOf(settings_.kernel);
    const int rowCells = width + 2 * kErrorMargin;
    // The errors of this row and the next.
    errors_.assign(std::size_t(2 * rowCells), Linear{});
    const float margin = settings_.keepMargin;
    for (int y = 0; y < height; ++y) {
        Linear* here = &errors_[std::size_t((y % 2) * rowCells + kErrorMargin)];
        Linear* next = &errors_[std::size_t(((y + 1) % 2) * rowCells + kErrorMargin)];
        for (int x = 0; x < width; ++x) {
            const std::size_t cell = std::size_t(y * width + x);
            const Linear c = LinearOf(colours[cell]);
            const Linear target = Clamped({c.r + here[x].r, c.g + here[x].g, c.b + here[x].b});
            tessaro::C64Index chosen = NearestC64(ColourOf(target));
            if (keep) {
                const tessaro::C64Index before = previous_[cell];
                if (before != chosen) {
                    const CieLab lab = KeepTestLab(target);
                    if (Distance(lab, paletteLab[before]) <=
                        Distance(lab, paletteLab[chosen]) + margin)
                        chosen = before;
                }
            }
            indices[cell] = chosen;
            const Linear& p = palette[chosen];
            const float share = settings_.errorShare;
            const Linear error = {share * (target.r - p.r), share * (target.g - p.g),
                                  share * (target.b - p.b)};
            for (const Spread& s : spread) {
                const int to = x + s.dx;
                if (to < 0 || to >= width) continue;
                Linear& e = (s.dy == 0 ? here : next)[to];
                e.r += s.weight * error.r;
                e.g += s.weight * error.g;
                e.b += s.weight * error.b;
            }
        }
        std::fill_n(here - kErrorMargin, rowCells, Linear{});
    }
    previous_.assign(indices, indices + std::size_t(width) * std::size_t(height));
    previousWidth_ = width;
    previousHeight_ = height;
}

}  // namespace colour
