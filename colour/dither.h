#pragma once
// The C64 colours of a picture of up to 80 x 50 cells, frame after frame,
// chosen by their CIEDE2000 difference and mixed in linear light.
//
//   kNone       each cell the nearest colour (NearestC64)
//   kOrdered    each cell a colour of its own mix: the colours whose average
//               in linear light comes nearest the cell's (Knoll's pattern
//               dithering: each next colour the nearest of the colour plus
//               a share of the error so far), sorted by brightness and picked by a
//               threshold map fixed to the grid, so a cell depends on its
//               own colour and place alone
//   kDiffusion  error diffusion in linear light (each cell's error spread on
//               to the cells after it by Sierra's "Lite" kernel), each cell
//               keeping the colour it had in the frame before while that is
//               still about as near (keepMargin)
//
// A still picture gives the same cells frame after frame in every mode. The
// defaults are the settings that measured best (bench/colours_vs_paletteuse.sh).
#include <cstdint>
#include <span>
#include <vector>

#include "colour/gridscaler.h"
#include "colour/lab.h"
#include "converter/quantiser.h"

namespace colour {

enum class Dither { kNone, kOrdered, kDiffusion };

// The kernels' settings; the defaults are the converter's.
struct DitherSettings {
    // kOrdered: the side of the threshold map (2, 4 or 8: Bayer's matrices of
    // 4, 16 or 64 thresholds), and how much of the error so far each next
    // colour of a mix corrects.
    int mapSide = 4;
    float mixErrorShare = 0.5f;
    // kDiffusion: the kernel, the part of each cell's error passed on, and how
    // much nearer (CIE L*a*b* distance) a new colour must be than the one the
    // cell had before to take its place.
    enum class Kernel { kFloydSteinberg, kSierraLite, kSierra2 } kernel = Kernel::kSierraLite;
    float errorShare = 1.0f;
    float keepMargin = 8.0f;
};

class CellColours {
  public:
    explicit CellColours(Dither dither, DitherSettings settings = {});

    // The indices of a width x height picture (width <= 80, height <= 50; its
    // colours row after row) into indices, row after row. Frames of one run go
    // through one CellColours, in order.
    void Quantise(std::span<const platform::ColourValue> colours, int width, int height,
                  tessaro::C64Index* indices);

  private:
    void Ordered(std::span<const platform::ColourValue> colours, int width, int height,
                 tessaro::C64Index* indices);
    void Diffusion(std::span<const platform::ColourValue> colours, int width, int height,
                   tessaro::C64Index* indices);
    // The mix of a colour, its colours in the order the threshold map picks.
    const std::uint8_t* MixOf(platform::ColourValue colour);

    Dither dither_;
    DitherSettings settings_;
    std::vector<std::uint8_t> thresholds_;  // mapSide x mapSide, 0 to mapSide² - 1

    // Mixes of the colours met lately: a cache of 2^kMixSlotBits slots by
    // colour, each the colour (kOutsideColour for none) and its mix of
    // mapSide² indices.
    static constexpr int kMixSlotBits = 16;
    std::vector<platform::ColourValue> mixColours_;
    std::vector<std::uint8_t> mixes_;

    // kDiffusion: the previous frame's cells (none before the first) and the
    // errors on their way, rows of width + 4 (two either side).
    std::vector<tessaro::C64Index> previous_;
    int previousWidth_ = 0;
    int previousHeight_ = 0;
    std::vector<Linear> errors_;
};

}  // namespace colour
