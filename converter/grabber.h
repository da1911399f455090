#pragma once
// The frame grabber: the converter's 80 x 50 window of C64 colours, the
// preview it is shown in, and the scroll bars' offsets. Its state and
// ConvertFrame belong to the converter's core (converter.h).
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "converter/quantiser.h"
#include "image/bitmap.h"

namespace tessaro {

inline constexpr int kGridColumns = 80;
inline constexpr int kGridRows = 50;

// 80 x 50 C64 colour indices, column by column (Converter::PixelGrid).
using CellGrid = std::array<C64Index, kGridColumns * kGridRows>;

// Draws the preview bitmap on the main window with its top-left pixel at client
// position (x, y). The window installs it; without one nothing is drawn.
using PreviewPainter = std::function<void(const platform::Bitmap& preview, int x, int y)>;

// Where the preview goes: the top-left of the marker rectangle Shape1.
inline constexpr int kPreviewLeft = 384;
inline constexpr int kPreviewTop = 191;

// Chooses a window's indices instead of the brightness bands:
// quantise(colours, width, height, indices) gets the window's colours row
// after row and writes as many indices.
using WindowQuantiser = std::function<void(std::span<const platform::ColourValue> colours,
                                           int width, int height, C64Index* indices)>;

// The window offset for a scroll position 0-100 over an image `size` pixels
// wide (or high) and a window of `window` pixels:
// Trunc(((size - window) / 100) x position), each step rounded in extended
// precision. 133, 80, 100 gives 52; 21, 80, 100 gives -58.
std::int32_t ScrollOffset(int size, int window, int position);

}  // namespace tessaro
