#pragma once
// The frames the converter's benchmarks convert: 24-bit bottom-up BMP files with
// a 40-byte header, as the frame extractor writes them, whose pixels vary with
// the frame's number.
#include <cstdint>
#include <vector>

#include "samples/bmpbuild.h"

namespace bench {

inline std::vector<std::uint8_t> FrameBmp(int width, int height, int number) {
    return samples::Bmp24(width, height, [number](int x, int y) {
        const std::uint32_t red = (x + y + number * 3) & 0xFF;
        const std::uint32_t green = (y * 5 + number * 7) & 0xFF;
        const std::uint32_t blue = (x * 3 + number) & 0xFF;
        return red | green << 8 | blue << 16;
    });
}

}  // namespace bench
