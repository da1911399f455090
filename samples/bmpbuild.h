#pragma once
// Builds BMP files in memory for the sample media, tests and benchmarks, in every
// variant the loader reads: OS/2, 40-byte, V4 and V5 headers; 1 to 32 bits; bit fields; RLE8 and
// RLE4; bottom-up and top-down rows.
//
//   auto bytes = samples::Bmp24(320, 240, [](int x, int y) { return x ^ y; });
//   samples::WriteFileBytes(dir + "/f0000.bmp", bytes);
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace samples {

enum class Header {
    kOs2,   // 12 bytes, 3-byte colour entries
    kInfo,  // 40 bytes; bit-field masks follow it
    kV4,    // 108 bytes, masks inside
    kV5,    // 124 bytes, masks inside
};

struct BmpOptions {
    int width = 1;
    int height = 1;
    int bitCount = 24;
    Header header = Header::kInfo;
    std::uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    bool topDown = false;           // rows top-down, stored as a negative height
    // The colour table as colour values (red in the low byte); biClrUsed is its size.
    std::vector<std::uint32_t> palette;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue, for bit fields
    // When set, written as the pixel data instead of the rows made from the pixel
    // function (hand-made RLE streams).
    std::optional<std::vector<std::uint8_t>> pixelData;
};

// The value stored for pixel (x, y), with y = 0 the top row: a colour-table index at
// 8 bits or fewer (RLE included), the raw word at 16 bits and with bit fields, a
// colour value (red in the low byte) at 24 and 32 bits without bit fields.
using PixelFunction = std::function<std::uint32_t(int x, int y)>;

std::vector<std::uint8_t> BuildBmp(const BmpOptions& options, const PixelFunction& pixel);

// A 24-bit bottom-up file with a 40-byte header, as the frame extractor writes it.
std::vector<std::uint8_t> Bmp24(int width, int height, const PixelFunction& colour);

}  // namespace samples
