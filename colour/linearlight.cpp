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

std::uint8_t CodeOf(float linear) {
    const std::array<float, kCodes - 1>& midpoints = Midpoints();
    return static_cast<std::uint8_t>(std::upper_bound(midpoints.begin(), midpoints.end(), linear) -
                                     midpoints.begin());
}

platform::ColourValue ColourOf(const Linear& linear) {
    return platform::ColourValue{CodeOf(linear.r)} | platform::ColourValue{CodeOf(linear.g)} << 8 |
           platform::ColourValue{CodeOf(linear.b)} << 16;
}

}  // namespace colour
