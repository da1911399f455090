#pragma once
// A frame as the C64 screen shows it: the 80 x 50 cells, each a square of
// 4 x 4 pixels, make the 320 x 200 screen (its border not included), each cell
// in the converter's preview colour of its index. Scaled pictures repeat every
// pixel `scale` times in both directions (nearest neighbour), so cells stay
// square and sharp at any scale.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "animation/anifile.h"
#include "converter/grabber.h"
#include "converter/quantiser.h"

namespace animation {

inline constexpr int kCellPixels = 4;  // a cell is a square of 4 x 4 screen pixels
inline constexpr int kScreenWidth = tessaro::kGridColumns * kCellPixels;  // 320
inline constexpr int kScreenHeight = tessaro::kGridRows * kCellPixels;    // 200
inline constexpr int kRgbBytes = 3;  // red, green, blue: one byte each

// The colour index of cell (x, y), 0 <= x < 80, 0 <= y < 50.
tessaro::C64Index CellIndex(const FrameBytes& frame, int x, int y);

// The preview colour of a C64 colour index as red, green, blue bytes.
std::array<std::uint8_t, kRgbBytes> PaletteRgb(tessaro::C64Index index);

// The picture of `frame` at `scale` (>= 1): 320·scale x 200·scale pixels, top
// row first, each row `stride` bytes from the previous one.
// RenderIndices writes one colour index a pixel; RenderRgb three bytes a pixel.
// `out` must hold (200·scale - 1)·stride + row bytes.
void RenderIndices(const FrameBytes& frame, int scale, std::uint8_t* out, std::size_t stride);
void RenderRgb(const FrameBytes& frame, int scale, std::uint8_t* out, std::size_t stride);

}  // namespace animation
