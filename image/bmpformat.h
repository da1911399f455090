#pragma once
// The Windows BMP file layout, shared by the BMP reader, the AVI frame decoder
// (which hands out frames as a 40-byte info header followed by the pixels) and
// the BMP frame writer.
//
//   offset  size  BITMAPFILEHEADER (14 bytes)
//        0     2  bfType      "BM"
//        2     4  bfSize      whole file size
//        6     4  reserved    0
//       10     4  bfOffBits   where the pixel rows start
//   offset  size  BITMAPINFOHEADER (40 bytes, right after the file header)
//       14     4  biSize          40 (larger for V4/V5 headers)
//       18     4  biWidth
//       22     4  biHeight        > 0 rows bottom-up, < 0 top-down
//       26     2  biPlanes        1
//       28     2  biBitCount      1, 4, 8, 16, 24 or 32
//       30     4  biCompression   0 = none
//       34     4  biSizeImage
//       38     4  biXPelsPerMeter
//       42     4  biYPelsPerMeter
//       46     4  biClrUsed       colour-table entries, 0 = 2^biBitCount at <= 8 bits
//       50     4  biClrImportant
//   then, at 8 bits or fewer, the colour table: 4 bytes per entry (blue, green, red, 0).
#include <cstdint>

namespace platform {

inline constexpr std::uint16_t kBmpSignature = 0x4D42;  // "BM", little-endian
inline constexpr int kBmpFileHeaderSize = 14;
inline constexpr int kBmpInfoHeaderSize = 40;
inline constexpr int kBmpColourEntrySize = 4;

// Compression codes of biCompression.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;

// The 40-byte info header exactly as it lies in a file or a packed frame
// (little-endian host, no padding: every field sits on its natural alignment).
struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == kBmpInfoHeaderSize);

// Bytes in one pixel row: width x bits rounded up to whole 32-bit words.
// Callers make sure the product fits (see the checked form in the reader).
constexpr std::int64_t BmpRowSize(std::int64_t width, int bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

}  // namespace platform
