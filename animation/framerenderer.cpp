#include "animation/framerenderer.h"

#include <algorithm>
#include <cstring>

namespace animation {

namespace {

constexpr int kBytesPerRow = tessaro::kGridColumns / 2;  // two cells to a byte
constexpr int kHighNibble = 4;                           // the left (even) cell's shift
constexpr std::uint8_t kNibbleMask = 0x0F;

// The 80 colour indices of cell row y.
std::array<tessaro::C64Index, tessaro::kGridColumns> CellRow(const FrameBytes& frame, int y) {
    const std::uint8_t* bytes =
        frame.data() + (y % 2) * tessaro::kHalfSize + (y / 2) * kBytesPerRow;
    std::array<tessaro::C64Index, tessaro::kGridColumns> row;
    for (int c = 0; c < kBytesPerRow; ++c) {
        row[2 * c] = static_cast<tessaro::C64Index>(bytes[c] >> kHighNibble);
        row[2 * c + 1] = static_cast<tessaro::C64Index>(bytes[c] & kNibbleMask);
    }
    return row;
}

// Writes each cell row's first pixel row by `paint`, which fills one pixel row
// from the 80 indices, and copies it down over the rest of the cell's height.
template <typename PaintRow>
void Render(const FrameBytes& frame, int scale, std::uint8_t* out, std::size_t stride,
            std::size_t rowBytes, PaintRow paint) {
    const int cellHeight = kCellPixels * scale;
    for (int y = 0; y < tessaro::kGridRows; ++y) {
        std::uint8_t* first = out + static_cast<std::size_t>(y * cellHeight) * stride;
        paint(CellRow(frame, y), first);
        for (int k = 1; k < cellHeight; ++k)
            std::memcpy(first + static_cast<std::size_t>(k) * stride, first, rowBytes);
    }
}

}  // namespace

tessaro::C64Index CellIndex(const FrameBytes& frame, int x, int y) {
    const std::uint8_t byte = frame[static_cast<std::size_t>((y % 2) * tessaro::kHalfSize +
                                                             (y / 2) * kBytesPerRow + x / 2)];
    return static_cast<tessaro::C64Index>(x % 2 == 0 ? byte >> kHighNibble : byte & kNibbleMask);
}

std::array<std::uint8_t, kRgbBytes> PaletteRgb(tessaro::C64Index index) {
    // The palette's colour values hold red in bits 0-7, green in 8-15, blue in 16-23.
    const platform::ColourValue colour = tessaro::C64Palette[index & kNibbleMask];
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16)};
}

void RenderIndices(const FrameBytes& frame, int scale, std::uint8_t* out, std::size_t stride) {
    const int cellWidth = kCellPixels * scale;
    Render(frame, scale, out, stride, static_cast<std::size_t>(kScreenWidth * scale),
           [cellWidth](const auto& cells, std::uint8_t* row) {
               for (const tessaro::C64Index index : cells) row = std::fill_n(row, cellWidth, index);
           });
}

void RenderRgb(const FrameBytes& frame, int scale, std::uint8_t* out, std::size_t stride) {
    std::array<std::array<std::uint8_t, kRgbBytes>, 16> palette;
    for (int i = 0; i < 16; ++i)
        palette[static_cast<std::size_t>(i)] = PaletteRgb(static_cast<tessaro::C64Index>(i));
    const int cellWidth = kCellPixels * scale;
    Render(frame, scale, out, stride, static_cast<std::size_t>(kScreenWidth * scale * kRgbBytes),
           [cellWidth, &palette](const auto& cells, std::uint8_t* row) {
               for (const tessaro::C64Index index : cells) {
                   const auto& rgb = palette[index];
                   for (int k = 0; k < cellWidth; ++k) row = std::copy(rgb.begin(), rgb.end(), row);
               }
           });
}

}  // namespace animation
