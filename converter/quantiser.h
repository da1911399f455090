#pragma once
// The converter's colour decision: a pixel colour to one of the C64's 16
// colours, by a brightness band and, inside most bands, one comparison on the
// red or the blue channel.
#include <array>
#include <cstdint>
#include <span>

#include "image/bitmap.h"

namespace tessaro {

// C64 colour index, 0-15: 0 black, 1 white, 2 red, 3 cyan, 4 purple, 5 green,
// 6 blue, 7 yellow, 8 orange, 9 brown, 10 light red, 11 dark grey, 12 grey,
// 13 light green, 14 light blue, 15 light grey.
using C64Index = std::uint8_t;

// The colours the preview paints each index with (red in bits 0-7).
extern const std::array<platform::ColourValue, 16> C64Palette;

// The C64 colour for a pixel colour; bits 24-31 are ignored.
C64Index LumaToC64(platform::ColourValue colour);

// LumaToC64 of each colour, into indices[0 .. colours.size()), by the fastest
// row kernel this processor runs.
void LumaToC64Row(std::span<const platform::ColourValue> colours, C64Index* indices);

// C64Palette[indices[i]] for each of `count` indices, into colours.
void C64PaletteRow(const C64Index* indices, std::size_t count, platform::ColourValue* colours);

// The row kernels: plain C++, SSE2 (every x86-64 processor) and AVX2 (chosen at
// run time where the processor has it). All give LumaToC64's index for every
// colour; the choice is only a matter of speed.
enum class RowKernel { kScalar, kSse2, kAvx2 };

// Whether this build and this processor can run `kernel`.
bool RowKernelSupported(RowKernel kernel);

// LumaToC64Row by the given kernel, which must be supported.
void LumaToC64Row(RowKernel kernel, std::span<const platform::ColourValue> colours,
                  C64Index* indices);

}  // namespace tessaro
