#pragma once
// Where the frames of a video stream come from: for AVI files the raw-chunk
// path (RawChunkSource) or the decoded path (DecodedFrameSource), for any other
// container the stream's decoder (StreamFrameSource).
#include <cstddef>
#include <cstdint>
#include <span>

#include "image/bitmap.h"
#include "media/packedframe.h"

namespace platform {

// A rectangle of a frame in pixels: left, top, width and height.
struct FrameRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The colour values of a rectangle, row after row: pixel (x + i, y + j) of the
// frame at pixels[j * stride + i].
struct ColourRows {
    ColourValue* pixels = nullptr;
    std::size_t stride = 0;
};

class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // Frame `frame`, counted from 0, into `into` (laid out anew; its previous
    // content does not matter). False, `into` then of no use, when the frame is
    // not in the file (past the last chunk, or cut off) or cannot be decoded.
    // The same frame gives the same picture whatever was read before it.
    virtual bool Read(std::int64_t frame, PackedFrame* into) = 0;

    // The size of frame `frame`, and the colour values of `rect` of it (which
    // lies inside the frame, or is empty) into `out`, exactly as they follow
    // from the packed frame that Read gives: ColourValue from its blue, green
    // and red bytes, or from its colour table at 8 bits. The work covers the
    // rectangle, not the frame (see PictureConverter for where it covers the
    // rectangle's rows). False as Read is.
    virtual bool ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out,
                             std::int32_t* width, std::int32_t* height) = 0;

    // The size of frame `frame` only; false as Read is.
    bool FrameSize(std::int64_t frame, std::int32_t* width, std::int32_t* height) {
        return ReadColours(frame, FrameRect{}, ColourRows{}, width, height);
    }
};

}  // namespace platform
