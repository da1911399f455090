#include "colour/linearlight.h"

#include <algorithm>
#include <cmath>

namespace colour {

namespace {

constexpr int kCodes = 256;
constexpr double kMaxCode = 255.0;

// The sRGB transfer function (IEC 61966-2-1): a line near black, a power
// curve above.
double Decode(double coded) {
    return coded <= 0.04045 ? coded / 12.92 : std::pow((coded + 0.055) / 1.055, 2.4);
}

// The linear light halfway (in coded values) between code k and k + 1: a
// linear value at or above it rounds to k + 1 or more.
const std::array<float, kCodes - 1>& Midpoints() {
    static const std::array<float, kCodes - 1> midpoints = [] {
        std::array<float, kCodes - 1> table{};
        for (int k = 0; k + 1 < kCodes; ++k)
            table[std::size_t(k)] = static_cast<float>(Decode((k + 0.5) / kMaxCode));
        return table;
    }();
    return midpoints;
}

}  // namespace

const std::array<float, 256>& LinearOfCode() {
    static const std::array<float, kCodes> linear = [] {
        std::array<float, kCodes> table{};
        for (int k = 0; k < kCodes; ++k)
            table[std::size_t(k)] = static_cast<float>(Decode(k / kMaxCode));
        return table;
    }();
    return linear;
}

namespace {

// The linear light 0-1 in kBins bins; each bin's lowest code, from which a
// value in it reaches its code in at most a few steps past the midpoints.
constexpr int kBins = 4096;

const std::array<std::uint8_t, kBins + 1>& BinCodes() {
    static const std::array<std::uint8_t, kBins + 1> codes = [] {
        const std::array<float, kCodes - 1>& midpoints = Midpoints();
        std::array<std::uint8_t, kBins + 1> table{};
        for (int bin = 0; bin <= kBins; ++bin) {
            const float low = float(bin) / kBins;
            table[std::size_t(bin)] = static_cast<std::uint8_t>(
                std::upper_bound(midpoints.begin(), midpoints.end(), low) - midpoints.begin());
        }
        return table;
    }();
    return codes;
}

}  // namespace

std::uint8_t CodeOf(float linear) {
    if (!(linear > 0)) return 0;
    if (linear >= 1) return kCodes - 1;
    const std::array<float, kCodes - 1>& midpoints = Midpoints();
    // The bin's lowest code, then on past every midpoint at or below the value.
    int code = BinCodes()[std::size_t(linear * kBins)];
    while (code < kCodes - 1 && linear >= midpoints[std::size_t(code)]) ++code;
    return static_cast<std::uint8_t>(code);
}

platform::ColourValue ColourOf(const Linear& linear) {
    return platform::ColourValue{CodeOf(linear.r)} | platform::ColourValue{CodeOf(linear.g)} << 8 |
           platform::ColourValue{CodeOf(linear.b)} << 16;
}

}  // namespace colour
