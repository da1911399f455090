#pragma once
// Packed frames as the tests look at them: as top-down BGR24 pictures to
// compare with ffmpeg's decode, as whole byte blocks, and as the converter
// loads them from the BMP file the extractor writes.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmpformat.h"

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

}  // namespace testing_support
