#pragma once
// The project's own animated test picture: colour bars, a ball bouncing across
// a grey gradient, and the frame number in a small built-in digit font. Each
// frame comes as a packed 24-bit frame: a BITMAPINFOHEADER, then the rows
// bottom-up, each padded to a multiple of 4 bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "image/bmpformat.h"

namespace samples {

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 240;

struct PackedFrame {
    platform::BITMAPINFOHEADER header;
    std::vector<std::uint8_t> pixels;  // the rows, bottom-up
};

// Frame `index` of an animation of `count` frames (the ball makes one trip
// there and back over the count).
PackedFrame DrawTestPicture(int index, int count);

// The same frame as a BMP file: 40-byte header, 24 bits, rows bottom-up, the
// layout the frame extractor writes.
std::vector<std::uint8_t> TestPictureBmp(int index, int count);

// The name the frame extractor gives frame `index` under `prefix`: the prefix,
// the number with at least four digits, ".bmp".
std::string FrameFileName(const std::string& prefix, int index);

}  // namespace samples
