#include "colour/nearest.h"

namespace colour {

namespace {

// Two entries a byte, the even cube in the low four bits.
constexpr std::uint8_t kNearestTable[kNearestCubes / 2] = {
#include "nearesttable.inc"
};

constexpr int kDrop = 8 - kNearestCubeBits;

int CubeOf(platform::ColourValue colour) {
    return int((colour & 0xFF) >> kDrop) |
           int(((colour >> 8) & 0xFF) >> kDrop) << kNearestCubeBits |
           int(((colour >> 16) & 0xFF) >> kDrop) << (2 * kNearestCubeBits);
}

tessaro::C64Index Entry(int cube) {
    return tessaro::C64Index((kNearestTable[cube >> 1] >> ((cube & 1) * 4)) & 0x0F);
}

}  // namespace

tessaro::C64Index NearestC64(platform::ColourValue colour) {
    return Entry(CubeOf(colour));
}

void NearestC64Row(std::span<const platform::ColourValue> colours, tessaro::C64Index* indices) {
    for (std::size_t i = 0; i < colours.size(); ++i) indices[i] = Entry(CubeOf(colours[i]));
}

}  // namespace colour
