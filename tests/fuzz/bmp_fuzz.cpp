// Loads arbitrary bytes as a BMP file and reads a bounded set of its pixels: the
// top-left 256 x 256 one by one and row by row, the corners and positions just
// outside.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Bitmap bitmap;
    try {
        bitmap.LoadFromBytes(std::span<const std::uint8_t>(data, size));
    } catch (const platform::BitmapError&) {
        return 0;
    }
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    volatile platform::ColourValue sink = 0;
    for (int y = 0; y < std::min(h, 256); ++y)
        for (int x = 0; x < std::min(w, 256); ++x) sink = sink + bitmap.Pixel(x, y);
    // Row reads, one pixel either side of the same stretch, agree with single ones.
    std::vector<platform::ColourValue> row(std::size_t(std::min(w, 256) + 2));
    for (int y = 0; y < std::min(h, 256); ++y) {
        bitmap.ReadRow(-1, y, row);
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] != bitmap.Pixel(int(i) - 1, y)) __builtin_trap();
        }
    }
    const int probes[][2] = {{w - 1, h - 1}, {w - 1, 0}, {0, h - 1}, {w / 2, h / 2},
                             {-1, 0},        {0, -1},    {w, 0},     {0, h}};
    for (const auto& [x, y] : probes) sink = sink + bitmap.Pixel(x, y);
    bitmap.SetPixel(w - 1, h - 1, 0);
    sink = sink + bitmap.Pixel(w - 1, h - 1);
    return 0;
}
