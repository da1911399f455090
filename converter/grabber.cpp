#include "converter/grabber.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "converter/bytetranspose.h"
#include "converter/converter.h"

namespace tessaro {

namespace {

// A scroll bar's positions run 0-100.
constexpr long double kScrollRange = 100.0L;

// Stretches of 8 over a length of at least 8: 0, 8, ... and a last one that ends
// at the length, overlapping the one before.
template <typename Step>
void EightsOver(int length, Step step) {
    for (int at = 0;; at += 8) {
        const int start = std::min(at, length - 8);
        step(start);
        if (start == length - 8) break;
    }
}

}  // namespace

Converter::Converter() {
    PreviewBitmap.SetSize(kGridColumns, kGridRows);
}

// The indices, row after row, in blocks of 8 x 8 where the window has that size
// (blocks that overlap write the same values again).
void Converter::StoreInGrid(const C64Index* indices, int width, int height) {
    if (width < 8 || height < 8) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) GridCell(x, y) = indices[y * width + x];
        return;
    }
    EightsOver(height, [&](int y0) {
        EightsOver(width, [&](int x0) {
            std::uint64_t rows[8];
            std::uint64_t columns[8];
            for (int i = 0; i < 8; ++i)
                std::memcpy(&rows[i], &indices[(y0 + i) * width + x0], sizeof rows[i]);
            Transpose8x8(rows, columns);
            for (int j = 0; j < 8; ++j)
                std::memcpy(&GridCell(x0 + j, y0), &columns[j], sizeof columns[j]);
        });
    });
}

void Converter::SetPreviewPainter(PreviewPainter painter) {
    painter_ = std::move(painter);
}

// ConvertFrame, its window's indices by `quantise(colours, indices)`.
template <typename Quantise>
void Converter::ConvertWindow(Quantise quantise) {
    GridWidth = std::min(kGridColumns, SourceBitmap.Width());
    GridHeight = std::min(kGridRows, SourceBitmap.Height());
    // The window's pixels row after row, quantised in one pass, then stored in the
    // grid and painted into the preview row by row. Reads and quantising have no
    // effect on each other, so every cell ends as converting pixel by pixel in
    // row order leaves it.
    const std::size_t width = std::size_t(GridWidth);
    const std::size_t cells = width * std::size_t(GridHeight);
    std::array<platform::ColourValue, kGridColumns * kGridRows> colours;
    std::array<C64Index, kGridColumns * kGridRows> indices;
    for (int y = 0; y < GridHeight; ++y)
        SourceBitmap.ReadRow(OffsetX, y + OffsetY, std::span(&colours[y * width], width));
    quantise(std::span<const platform::ColourValue>(colours).first(cells), indices.data());
    StoreInGrid(indices.data(), GridWidth, GridHeight);
    for (int y = 0; y < GridHeight; ++y) {
        const C64Index* row = &indices[y * width];
        // The row's colours are used up; its preview colours take their place.
        platform::ColourValue* preview = &colours[y * width];
        C64PaletteRow(row, width, preview);
        PreviewBitmap.SetRow(0, y, std::span(preview, width));
    }
    // Drawn also when nothing was converted.
    if (painter_) painter_(PreviewBitmap, kPreviewLeft, kPreviewTop);
}

void Converter::ConvertFrame() {
    ConvertWindow([](std::span<const platform::ColourValue> colours, C64Index* indices) {
        LumaToC64Row(colours, indices);
    });
}

void Converter::ConvertFrame(const WindowQuantiser& quantise) {
    ConvertWindow(
        [this, &quantise](std::span<const platform::ColourValue> colours, C64Index* indices) {
            quantise(colours, GridWidth, GridHeight, indices);
        });
}

platform::RowRange Converter::WindowRows(int, int height) const {
    const std::int64_t first = OffsetY;
    return {first, first + std::min(kGridRows, height)};
}

platform::RowsWanted WindowRowsOf(const Converter& converter) {
    return [&converter](int width, int height) { return converter.WindowRows(width, height); };
}

std::int32_t ScrollOffset(int size, int window, int position) {
    // Each step rounds to the x87's 64-bit significand; the conversion truncates,
    // so a product just short of a whole number loses one: (133 - 80) / 100 x 100
    // is 52.99... and gives 52.
    const long double travel = static_cast<long double>(size - window);
    const long double step = travel / kScrollRange;
    const long double offset = step * static_cast<long double>(position);
    return static_cast<std::int32_t>(offset);
}

void Converter::ChangeWidth(int position) {
    OffsetX = ScrollOffset(SourceBitmap.Width(), kGridColumns, position);
    ConvertFrame();
}

void Converter::ChangeHeight(int position) {
    OffsetY = ScrollOffset(SourceBitmap.Height(), kGridRows, position);
    ConvertFrame();
}

}  // namespace tessaro
