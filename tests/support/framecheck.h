#pragma once
// Packed frames as the tests look at them: as top-down BGR24 pictures to
// compare with ffmpeg's decode, as whole byte blocks, and as the converter
// loads them from the BMP file the extractor writes.
#include <cstdint>
#include <memory>
#include <vector>

#include "image/bitmap.h"
#include "image/bmpformat.h"

namespace testing_support {

using Frame = std::vector<std::uint8_t>;

// A packed frame as top-down BGR24 without row padding, colour table applied.
Frame ToTopDownBgr(const platform::BITMAPINFOHEADER& header, const std::uint8_t* pixels);

// The whole packed frame: header, colour table and rows.
Frame PackedCopy(const platform::BITMAPINFOHEADER* header, const std::uint8_t* pixels);

// A packed frame as the converter loads it from the BMP file the extractor writes.
std::unique_ptr<platform::Bitmap> BmpOf(const Frame& packed);

struct Rect {
    std::int32_t x, y, width, height;
};

// A rectangle's colour values as the converter reads them, row after row
// (kOutsideColour outside the image).
std::vector<platform::ColourValue> ColoursOf(const platform::Bitmap& bitmap, const Rect& r);

// Orders in which to read frames 0 to frames - 1 of a damaged clip: from the
// middle on, backwards, and three random orders of `length` frames of its
// middle half (by `seed`, the test program's random seed, so that a failing
// order can be run again).
std::vector<std::vector<std::int64_t>> ReadingOrders(std::int64_t frames, int length,
                                                     unsigned seed);

}  // namespace testing_support
