#pragma once
// The project's own animated test picture: colour bars, a ball bouncing across
// a grey gradient, and the frame number in a small built-in digit font. Each
// frame comes as a packed 24-bit frame: a BITMAPINFOHEADER, then the rows
// bottom-up, each padded to a multiple of 4 bytes.
#include <cstdint>
#include <vector>

#include "platform/bmpformat.h"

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

}  // namespace samples
