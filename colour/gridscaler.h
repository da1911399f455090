#pragma once
// A whole frame scaled onto the 80 x 50 cells of the C64 screen, keeping the
// picture's shape as the screen shows it. On a PAL screen a cell is 4 hires
// pixels wide, each 0.936 as wide as it is high, and 4 pixels high, so the 80
// x 50 cells show as a picture 299.52 x 200 (1.4976 : 1); the frame's pixels
// are taken as square.
//
//   kWindow the converter's own window of 80 x 50 pixels, not scaled (the
//           converter's grabber reads it; GridScaler does not take it)
//   kFit    the whole frame, as large as fits; the cells beside it (or above
//           and below it) take the pad colour
//   kFill   the frame as small as covers every cell, centred; what overhangs
//           is cut off
//
// Each cell is the average of the frame's area under it in linear light
// (pixels cut by a cell's edge count by the part inside, the pad by the part
// of the cell it covers), coded back to 8-bit sRGB.
#include <cstdint>
#include <span>
#include <vector>

#include "colour/linearlight.h"
#include "converter/grabber.h"

namespace colour {

// The width of a pixel of the PAL screen over its height.
inline constexpr double kPalPixelAspect = 0.936;
// A cell's shown width and height, in heights of a screen pixel.
inline constexpr double kCellWidth = 4 * kPalPixelAspect;
inline constexpr double kCellHeight = 4;

inline constexpr int kGridCells = tessaro::kGridColumns * tessaro::kGridRows;

enum class Framing { kWindow, kFit, kFill };

class GridScaler {
  public:
    // `framing` kFit or kFill.
    GridScaler(Framing framing, platform::ColourValue pad);

    // The cells of the width x height frame `pixels` (row after row, red in
    // bits 0-7) into `cells`, row after row: cell (x, y) at cells[y * 80 + x].
    // `pixels` holds width x height values; a frame without pixels gives the
    // pad colour in every cell.
    void Scale(std::span<const platform::ColourValue> pixels, int width, int height,
               std::span<platform::ColourValue, kGridCells> cells);
    // The same of rows of 3 bytes a pixel (blue, green, red), or of 1 byte a
    // pixel indexing `table` (colour values) when it is given: row y starts at
    // rows + y * stride (a negative stride for rows stored bottom-up).
    void ScaleRows(const std::uint8_t* rows, std::ptrdiff_t stride, int width, int height,
                   std::span<const platform::ColourValue> table,
                   std::span<platform::ColourValue, kGridCells> cells);

  private:
    // A pixel's share of a cell along one axis.
    struct Tap {
        int pixel;
        int cell;
        float weight;  // the part of the cell's length the pixel covers
    };
    // The pixels of a cell along one axis: first to last, the ones between
    // them whole, each of weight `inner`; none when first > last.
    struct Span {
        int first = 0;
        int last = -1;
        float firstWeight = 0;
        float lastWeight = 0;
        float inner = 0;
    };
    // The taps of `cells` cells of `cellPixels` pixels each over `pixels`
    // pixels, the first cell starting at pixel position `origin`; pixel by
    // pixel, and `covered` the part of each cell the pixels cover.
    static void AxisTaps(int pixels, int cells, double cellPixels, double origin,
                         std::vector<Tap>& taps, std::vector<float>& covered);
    // The same taps cell by cell.
    static std::vector<Span> Spans(const std::vector<Tap>& taps, int cells, double cellPixels);
    // The taps for frames of this size.
    void Prepare(int width, int height);
    // Scale of a frame whose pixel (x, y) is colourAt(y, x).
    template <typename ColourAt>
    void ScaleFrame(int width, int height, ColourAt colourAt,
                    std::span<platform::ColourValue, kGridCells> cells);

    Framing framing_;
    Linear pad_;
    int width_ = 0;
    int height_ = 0;
    std::vector<Span> across_;
    std::vector<Tap> down_;
    std::vector<float> coveredAcross_;
    std::vector<float> coveredDown_;
    std::vector<Linear> row_;  // one frame row averaged across, cell by cell
    std::vector<Linear> sum_;  // the cells, row after row
};

}  // namespace colour
