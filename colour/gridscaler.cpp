#include "colour/gridscaler.h"

#include <algorithm>
#include <cmath>

namespace colour {

namespace {

constexpr int kColumns = tessaro::kGridColumns;
constexpr int kRows = tessaro::kGridRows;

}  // namespace

GridScaler::GridScaler(Framing framing, platform::ColourValue pad)
    : framing_(framing), pad_(LinearOf(pad)) {}

void GridScaler::AxisTaps(int pixels, int cells, double cellPixels, double origin,
                          std::vector<Tap>& taps, std::vector<float>& covered) {
    taps.clear();
    covered.assign(std::size_t(cells), 0.0f);
    for (int pixel = 0; pixel < pixels; ++pixel) {
        // The cells that pixel [pixel, pixel + 1) overlaps.
        const double from = (pixel - origin) / cellPixels;
        const double to = (pixel + 1 - origin) / cellPixels;
        const int first = std::max(0, static_cast<int>(std::floor(from)));
        const int last = std::min(cells - 1, static_cast<int>(std::ceil(to)) - 1);
        for (int cell = first; cell <= last; ++cell) {
            const double share = std::min(to, cell + 1.0) - std::max(from, double(cell));
            if (share <= 0) continue;
            taps.push_back({pixel, cell, static_cast<float>(share)});
            covered[std::size_t(cell)] += static_cast<float>(share);
        }
    }
}

void GridScaler::Prepare(int width, int height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    // Shown units per frame pixel: as large as fits, or as small as covers.
    const double across = kColumns * kCellWidth / width;
    const double down = kRows * kCellHeight / height;
    const double scale =
        framing_ == Framing::kFit ? std::min(across, down) : std::max(across, down);
    const double cellPixelsAcross = kCellWidth / scale;
    const double cellPixelsDown = kCellHeight / scale;
    // The grid centred on the frame.
    AxisTaps(width, kColumns, cellPixelsAcross, (width - kColumns * cellPixelsAcross) / 2, across_,
             coveredAcross_);
    AxisTaps(height, kRows, cellPixelsDown, (height - kRows * cellPixelsDown) / 2, down_,
             coveredDown_);
    row_.resize(kColumns);
    sum_.resize(kGridCells);
}

void GridScaler::Scale(std::span<const platform::ColourValue> pixels, int width, int height,
                       std::span<platform::ColourValue, kGridCells> cells) {
    if (width <= 0 || height <= 0) {
        std::fill(cells.begin(), cells.end(), ColourOf(pad_));
        return;
    }
    Prepare(width, height);
    const std::array<float, 256>& linear = LinearOfCode();
    std::fill(sum_.begin(), sum_.end(), Linear{});
    int averaged = -1;  // the frame row in row_
    for (const Tap& down : down_) {
        if (down.pixel != averaged) {
            averaged = down.pixel;
            std::fill(row_.begin(), row_.end(), Linear{});
            const platform::ColourValue* row =
                &pixels[std::size_t(down.pixel) * std::size_t(width)];
            for (const Tap& across : across_) {
                const platform::ColourValue colour = row[across.pixel];
                Linear& cell = row_[std::size_t(across.cell)];
                cell.r += across.weight * linear[colour & 0xFF];
                cell.g += across.weight * linear[(colour >> 8) & 0xFF];
                cell.b += across.weight * linear[(colour >> 16) & 0xFF];
            }
        }
        Linear* cellRow = &sum_[std::size_t(down.cell) * kColumns];
        for (int x = 0; x < kColumns; ++x) {
            cellRow[x].r += down.weight * row_[std::size_t(x)].r;
            cellRow[x].g += down.weight * row_[std::size_t(x)].g;
            cellRow[x].b += down.weight * row_[std::size_t(x)].b;
        }
    }
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const Linear& sum = sum_[std::size_t(y * kColumns + x)];
            const float padShare = std::max(
                0.0f, 1.0f - coveredAcross_[std::size_t(x)] * coveredDown_[std::size_t(y)]);
            cells[std::size_t(y * kColumns + x)] = ColourOf(
                {sum.r + padShare * pad_.r, sum.g + padShare * pad_.g, sum.b + padShare * pad_.b});
        }
    }
}

}  // namespace colour
