#pragma once
// The animation file: a headerless sequence of 2048-byte frames, one per
// converted image.
//
//   frame offset  length  content
//              0    1000  even rows 0, 2, ... 48: 25 rows of 40 bytes
//           1000      24  zero
//           1024    1000  odd rows 1, 3, ... 49: 25 rows of 40 bytes
//           2024      24  zero
//
// A byte packs two neighbouring pixels: 16 x index(2c, y) + index(2c + 1, y).
// Converter::WriteFrame (converter.h) appends them to its AnimFile.

namespace tessaro {

inline constexpr int kFrameSize = 2048;  // bytes per animation frame
inline constexpr int kHalfSize = 1024;   // bytes per half (even rows, odd rows)
inline constexpr int kHalfPadding = 24;  // zero bytes that end each half

}  // namespace tessaro
