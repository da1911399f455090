// The colour core's per-frame work: a frame scaled onto the cells, and the
// cells' colours by each mode, over 640 x 480 and 1920 x 1080 frames of a
// moving picture.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "colour/dither.h"
#include "colour/gridscaler.h"

namespace {

using platform::ColourValue;

// Smooth gradients and edges, moved by `shift`.
std::vector<ColourValue> Picture(int width, int height, int shift) {
    std::vector<ColourValue> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = x + shift;
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                ColourValue((sx / 3 + y / 7) % 256) |
                ColourValue((y / 2 + (sx / 40) * 30) % 256) << 8 |
                ColourValue((sx * y / 97) % 256) << 16;
        }
    return pixels;
}

void BM_ScaleFit(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const std::vector<ColourValue> pixels = Picture(width, height, 0);
    colour::GridScaler scaler(colour::Framing::kFit, 0);
    std::array<ColourValue, colour::kGridCells> cells;
    for (auto _ : state) {
        scaler.Scale(pixels, width, height, cells);
        benchmark::DoNotOptimize(cells);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_ScaleFit)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// The cells of 50 frames of a pan, one CellColours for them all, as a run
// converts them.
void BM_CellColours(benchmark::State& state) {
    const auto dither = colour::Dither(state.range(0));
    std::vector<std::array<ColourValue, colour::kGridCells>> frames(50);
    colour::GridScaler scaler(colour::Framing::kFit, 0);
    for (int f = 0; f < 50; ++f)
        scaler.Scale(Picture(640, 480, 3 * f), 640, 480, frames[std::size_t(f)]);
    std::array<tessaro::C64Index, colour::kGridCells> indices;
    for (auto _ : state) {
        colour::CellColours cells(dither);
        for (const auto& frame : frames) {
            cells.Quantise(frame, tessaro::kGridColumns, tessaro::kGridRows, indices.data());
            benchmark::DoNotOptimize(indices);
        }
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_CellColours)
    ->Arg(int(colour::Dither::kNone))
    ->Arg(int(colour::Dither::kOrdered))
    ->Arg(int(colour::Dither::kDiffusion))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
