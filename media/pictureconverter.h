#pragma once
// Turns decoded pictures into the packed frame's pixels, exactly as the ffmpeg
// command converts them to 24-bit BGR: libswscale with the same settings as its
// scale filter (bicubic, the picture's own colour matrix and range). Palettised
// pictures keep their indices and colour table, one-component (grey) pictures
// become 8-bit indices into a grey ramp (the grey value of their BGR24 form),
// 24-bit BGR pictures are copied.
//
// libswscale's vector paths write in wide steps, past the end of a row, and it
// writes the rows of a slice top to bottom. So it converts a strip of at most
// kStripRows top-down rows at a time into a buffer whose stride is a multiple
// of 64 bytes, with slack after the last row: what it writes past a row lands
// in the next row, which it writes afterwards, or in the slack, never outside
// the buffer. Each row is then copied to its place while the strip is still in
// the cache. Conversions of a strip give the same bytes as one of the whole
// picture (libswscale's own slice threads rely on that). Where libswscale wants
// slices on multiples of more rows than the picture's height is one of, the
// picture goes in one slice.
//
// A rectangle's colour values (ReadColours) come from converting its rows only,
// and of them only a band of columns around it where that gives the same bytes
// as the whole row:
//   - palettised, grey and BGR24 pictures: no conversion at all;
//   - 4:2:0 and 4:2:2 pictures of an even height, which libswscale converts
//     pixel by pixel (its unscaled path, each pixel from its own luma and the
//     chroma sample it sits on): the columns of the rectangle, from a multiple
//     of 16;
//   - pictures without horizontal chroma subsampling (4:4:4, RGB, grey of more
//     than 8 bits), whose horizontal filter at the same size is one tap: the
//     same;
//   - other pictures subsampled 2:1 across, of an even width (the chroma step
//     is then exactly one half at any even width): 16 columns more on either
//     side, beyond the reach of the bicubic chroma filter;
//   - every other picture: whole rows.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/ffmpegptr.h"
#include "media/framesource.h"
#include "media/packedframe.h"

namespace platform {

class PictureConverter {
  public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Bits per pixel of the packed frame for pictures of `format`: 8 for
    // palettised and one-component formats, 24 for every other; 0 for a format
    // FFmpeg does not describe.
    static int PackedBitCount(int format);

    // Lays out `frame` for the picture and converts all of it. False when the
    // picture cannot be converted (unknown format, no size, too large).
    bool Pack(const AVFrame& picture, PackedFrame* frame);

    // Writes the colour table an 8-bit frame of the picture carries: the
    // picture's palette (blue, green, red, 0) or the grey ramp.
    static void FillColourTable(const AVFrame& picture, PackedFrame* frame);

    // Row `y` of the picture in the packed frame's pixel format: 3 bytes (blue,
    // green, red) or 1 byte (colour index) per pixel.
    using RowSink = std::function<void(std::int32_t y, const std::uint8_t* row)>;

    // Converts picture rows first ... first + count - 1 and hands each to `sink`,
    // top to bottom. The work covers the strips that hold those rows (whole
    // rows; the whole picture where it goes in one slice). False when the
    // picture cannot be converted.
    bool ConvertRows(const AVFrame& picture, std::int32_t first, std::int32_t count,
                     const RowSink& sink);

    // The colour values of `rect` (inside the picture) of the packed frame that
    // Pack makes of the picture, as the converter reads them from its BMP file.
    bool ReadColours(const AVFrame& picture, const FrameRect& rect, ColourRows out);

    // Most rows converted at once.
    static constexpr int kStripRows = 16;

  private:
    struct Scaler;
    // The converter to BGR24 of pictures like `source` in `slot`.
    static bool OpenScaler(std::unique_ptr<Scaler>& slot, const AVFrame& source);
    // Rows of `source` through the scaler; columns of `greyFrom` on go to the
    // grey ramp (see ConvertRows).
    bool Convert(Scaler& scaler, const AVFrame& source, std::int32_t first, std::int32_t count,
                 bool grey, const RowSink& sink);

    std::unique_ptr<Scaler> packScaler_;    // for whole pictures
    std::unique_ptr<Scaler> windowScaler_;  // for the columns of rectangles
    std::vector<std::uint8_t> greyRow_;
};

}  // namespace platform
