#pragma once
// The C64 colour nearest a colour by the CIEDE2000 difference (of two at the
// same difference the lower index), through a table made at build time
// (colour/tools/nearesttable.cpp): for each cube of colour values that share
// the top six bits of each channel (4 x 4 x 4 values), the nearest C64 colour
// of the cube's centre, 4 bits an entry. A colour near the border between two
// C64 colours may so get the other one, which is then all but as near (the
// benchmark's helper measures by how much: bench/colourquality nearest).
#include <cstdint>
#include <span>

#include "colour/lab.h"
#include "converter/quantiser.h"

namespace colour {

// The nearest of all 16 to a colour in CIE L*a*b*, measured.
tessaro::C64Index NearestC64(const CieLab& colour);

// The nearest of a colour value's cube (red in bits 0-7; bits 24-31 ignored):
// NearestC64 of the cube's centre.
tessaro::C64Index NearestC64(platform::ColourValue colour);

// NearestC64 of each colour, into indices[0 .. colours.size()).
void NearestC64Row(std::span<const platform::ColourValue> colours, tessaro::C64Index* indices);

// The cubes of the table: 64 along each channel.
inline constexpr int kNearestCubeBits = 6;
inline constexpr int kNearestCubes = 1 << (3 * kNearestCubeBits);

// The colour value of cube `cube`'s centre (red's six bits lowest) in linear
// light; the table holds the nearest of each.
Linear NearestCubeCentre(int cube);

}  // namespace colour
