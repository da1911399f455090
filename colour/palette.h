#pragma once
// The C64's 16 colours as the player shows them (tessaro::C64Palette), in
// linear light.
#include <array>

#include "colour/lab.h"
#include "converter/quantiser.h"

namespace colour {

inline constexpr int kC64Colours = 16;

const std::array<Linear, kC64Colours>& PaletteLinear();

}  // namespace colour
