#pragma once
// The C64 colour nearest a colour in OKLab (the plain distance; of two at the
// same distance the lower index).
//
// NearestC64 of a colour value goes through a table of the 32 x 32 x 32
// cubes of colour values that share their top five bits of each channel.
// Each entry lists the C64 colours that can be the nearest of some colour in
// its cube (bounded from the cube's corners: linear light, the cone
// responses and their cube roots all grow with each channel, so the cube's
// OKLab values lie in a box reached from its lowest and its highest corner);
// a cube with one such colour gives it at once, and only a colour of a cube
// on the border between two colours is measured against the few it lists.
#include <cstdint>
#include <span>

#include "colour/lab.h"
#include "converter/quantiser.h"

namespace colour {

// The nearest of all 16, measured.
tessaro::C64Index NearestC64(const OkLab& colour);

// The nearest of a colour value (red in bits 0-7; bits 24-31 ignored), by
// the table: always NearestC64(OkLabOf(LinearOf(colour))).
tessaro::C64Index NearestC64(platform::ColourValue colour);

// NearestC64 of each colour, into indices[0 .. colours.size()).
void NearestC64Row(std::span<const platform::ColourValue> colours, tessaro::C64Index* indices);

// The table's entry for a colour value: a bit for each C64 colour that may be
// the nearest of a colour of its cube (bit i for index i).
std::uint16_t NearestCandidates(platform::ColourValue colour);

}  // namespace colour
