#pragma once
// The frame grabber: the converter's conversion state and ConvertFrame, which
// quantises the 80 x 50 window of the source image at (OffsetX, OffsetY) into
// PixelGrid and the preview.
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "converter/quantiser.h"
#include "image/bitmap.h"

namespace tessaro {

inline constexpr int kGridColumns = 80;
inline constexpr int kGridRows = 50;

// 80 columns x 50 rows of C64 colour indices, column by column: cell (x, y)
// is byte x * 50 + y. Never cleared; each ConvertFrame overwrites only the cells
// it converts.
extern std::array<C64Index, kGridColumns * kGridRows> PixelGrid;
inline C64Index& GridCell(int x, int y) {
    return PixelGrid[x * kGridRows + y];
}

extern platform::Bitmap SourceBitmap;   // the most recently loaded image
extern platform::Bitmap PreviewBitmap;  // 80 x 50, white at start-up
extern std::int32_t OffsetX;            // source position of the window's top-left pixel
extern std::int32_t OffsetY;
extern std::int32_t GridWidth;   // columns the last ConvertFrame converted
extern std::int32_t GridHeight;  // rows the last ConvertFrame converted

// Draws the preview bitmap on the main window with its top-left pixel at client
// position (x, y). The window installs it; without one nothing is drawn.
using PreviewPainter = std::function<void(const platform::Bitmap& preview, int x, int y)>;
void SetPreviewPainter(PreviewPainter painter);

// Where the preview goes: the top-left of the marker rectangle Shape1.
inline constexpr int kPreviewLeft = 384;
inline constexpr int kPreviewTop = 191;

void ConvertFrame();

// ConvertFrame with the window's indices chosen by `quantise` instead of the
// brightness bands: quantise(colours, width, height, indices) gets the
// window's colours row after row and writes as many indices.
using WindowQuantiser = std::function<void(std::span<const platform::ColourValue> colours,
                                           int width, int height, C64Index* indices)>;
void ConvertFrame(const WindowQuantiser& quantise);

// The rows ConvertFrame reads of an image of the given size at the present
// offsets: OffsetY to OffsetY + GridHeight - 1. A conversion run loads only
// these (platform::Bitmap::LoadRowsFromFile).
platform::RowRange WindowRows(int width, int height);

// The window offset for a scroll position 0-100 over an image `size` pixels
// wide (or high) and a window of `window` pixels:
// Trunc(((size - window) / 100) x position), each step rounded in extended
// precision. 133, 80, 100 gives 52; 21, 80, 100 gives -58.
std::int32_t ScrollOffset(int size, int window, int position);

// The scroll-bar handlers' logic: set OffsetX (OffsetY) from the current source
// width (height) and the position, then ConvertFrame.
void ChangeWidth(int position);
void ChangeHeight(int position);

}  // namespace tessaro
