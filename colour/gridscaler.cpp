#include "colour/gridscaler.h"

#include <algorithm>
#include <cmath>

namespace colour {

namespace {

constexpr int kColumns = tessaro::kGridColumns;
constexpr int kRows = tessaro::kGridRows;

// Linear light in fixed point: 1 is 2^20, so a row of a cell sums to no more
// than 2^32 for cells up to 4096 pixels wide, and the smallest light of a
// code (code 1: 0.0003) keeps 8 significant bits.
constexpr float kFixedOne = 1 << 20;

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

std::vector<GridScaler::Span> GridScaler::Spans(const std::vector<Tap>& taps, int cells,
                                                double cellPixels) {
    std::vector<Span> spans(static_cast<std::size_t>(cells));
    std::vector<bool> started(static_cast<std::size_t>(cells), false);
    for (const Tap& tap : taps) {
        Span& span = spans[std::size_t(tap.cell)];
        if (!started[std::size_t(tap.cell)]) {
            started[std::size_t(tap.cell)] = true;
            span.first = tap.pixel;
            span.firstWeight = tap.weight;
        }
        span.last = tap.pixel;
        span.lastWeight = tap.weight;
    }
    for (Span& span : spans) span.inner = static_cast<float>(1 / cellPixels);
    return spans;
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
    std::vector<Tap> tapsAcross;
    AxisTaps(width, kColumns, cellPixelsAcross, (width - kColumns * cellPixelsAcross) / 2,
             tapsAcross, coveredAcross_);
    across_ = Spans(tapsAcross, kColumns, cellPixelsAcross);
    AxisTaps(height, kRows, cellPixelsDown, (height - kRows * cellPixelsDown) / 2, down_,
             coveredDown_);
    row_.resize(kColumns);
    sum_.resize(kGridCells);
}

template <typename ColourAt>
void GridScaler::ScaleFrame(int width, int height, ColourAt colourAt,
                            std::span<platform::ColourValue, kGridCells> cells) {
    if (width <= 0 || height <= 0) {
        std::fill(cells.begin(), cells.end(), ColourOf(pad_));
        return;
    }
    Prepare(width, height);
    const std::array<float, 256>& linear = LinearOfCode();
    static const std::array<std::uint32_t, 256> fixed = [] {
        std::array<std::uint32_t, 256> table{};
        for (std::size_t k = 0; k < table.size(); ++k)
            table[k] = static_cast<std::uint32_t>(std::lround(LinearOfCode()[k] * kFixedOne));
        return table;
    }();
    std::fill(sum_.begin(), sum_.end(), Linear{});
    int averaged = -1;  // the frame row in row_
    for (const Tap& down : down_) {
        if (down.pixel != averaged) {
            averaged = down.pixel;
            const int y = down.pixel;
            const auto light = [&](int pixel, float weight) {
                const platform::ColourValue colour = colourAt(y, pixel);
                return Linear{weight * linear[colour & 0xFF], weight * linear[(colour >> 8) & 0xFF],
                              weight * linear[(colour >> 16) & 0xFF]};
            };
            for (int x = 0; x < kColumns; ++x) {
                const Span& span = across_[std::size_t(x)];
                Linear& cell = row_[std::size_t(x)];
                if (span.first > span.last) {
                    cell = {};
                    continue;
                }
                // The whole pixels between the ends, summed in fixed point
                // (integer sums carry no rounding from pixel to pixel).
                std::uint32_t r = 0;
                std::uint32_t g = 0;
                std::uint32_t b = 0;
                for (int pixel = span.first + 1; pixel < span.last; ++pixel) {
                    const platform::ColourValue colour = colourAt(y, pixel);
                    r += fixed[colour & 0xFF];
                    g += fixed[(colour >> 8) & 0xFF];
                    b += fixed[(colour >> 16) & 0xFF];
                }
                const Linear first = light(span.first, span.firstWeight);
                const Linear last =
                    span.last > span.first ? light(span.last, span.lastWeight) : Linear{};
                const float inner = span.inner / kFixedOne;
                cell = {first.r + last.r + inner * float(r), first.g + last.g + inner * float(g),
                        first.b + last.b + inner * float(b)};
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

void GridScaler::Scale(std::span<const platform::ColourValue> pixels, int width, int height,
                       std::span<platform::ColourValue, kGridCells> cells) {
    const platform::ColourValue* data = pixels.data();
    const std::size_t rowLength = std::size_t(std::max(width, 0));
    ScaleFrame(
        width, height,
        [data, rowLength](int y, int x) {
            return data[std::size_t(y) * rowLength + std::size_t(x)];
        },
        cells);
}

void GridScaler::ScaleRows(const std::uint8_t* rows, std::ptrdiff_t stride, int width, int height,
                           std::span<const platform::ColourValue> table,
                           std::span<platform::ColourValue, kGridCells> cells) {
    if (!table.empty()) {
        ScaleFrame(
            width, height,
            [rows, stride, table](int y, int x) { return table[rows[y * stride + x]]; }, cells);
        return;
    }
    ScaleFrame(
        width, height,
        [rows, stride](int y, int x) {
            const std::uint8_t* bgr = rows + y * stride + 3 * std::ptrdiff_t(x);
            return platform::ColourValue(bgr[2]) | platform::ColourValue(bgr[1]) << 8 |
                   platform::ColourValue(bgr[0]) << 16;
        },
        cells);
}

}  // namespace colour
