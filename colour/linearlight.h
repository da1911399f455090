#pragma once
// Linear light and the sRGB coding of 8-bit colour values. Files and decoders
// give gamma-coded values; the light a screen gives for them is their linear
// light, in which areas average and colours mix as the eye sees them: a
// checkerboard of black and white looks like the grey of half the light,
// sRGB 188, not 128.
#include <array>
#include <cstdint>

#include "image/bitmap.h"

namespace colour {

// A colour in linear light, each channel 0 (none) to 1 (full).
struct Linear {
    float r = 0;
    float g = 0;
    float b = 0;
};

// The linear light of each 8-bit sRGB code.
const std::array<float, 256>& LinearOfCode();

// The linear light of a colour value (red in bits 0-7, green 8-15, blue 16-23;
// the bits above are ignored).
inline Linear LinearOf(platform::ColourValue colour) {
    const std::array<float, 256>& linear = LinearOfCode();
    return {linear[colour & 0xFF], linear[(colour >> 8) & 0xFF], linear[(colour >> 16) & 0xFF]};
}

// The 8-bit sRGB code of `linear` (clamped to 0-1), rounded in the coded
// values: the code whose coded value (0-255) is nearest.
std::uint8_t CodeOf(float linear);

// The colour value of a colour in linear light, each channel by CodeOf.
platform::ColourValue ColourOf(const Linear& linear);

}  // namespace colour
