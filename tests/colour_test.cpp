// The colour core: linear light, CIEDE2000, the nearest C64 colours, frames
// scaled onto the cells, and the dithers' cells frame after frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "colour/dither.h"
#include "colour/gridscaler.h"
#include "colour/lab.h"
#include "colour/linearlight.h"
#include "colour/nearest.h"
#include "colour/palette.h"

namespace {

using platform::ColourValue;
using tessaro::C64Index;

constexpr int kColumns = tessaro::kGridColumns;
constexpr int kRows = tessaro::kGridRows;

ColourValue Rgb(int r, int g, int b) {
    return ColourValue(r) | ColourValue(g) << 8 | ColourValue(b) << 16;
}

// The sRGB transfer function, written out again.
double SrgbDecode(int code) {
    const double c = code / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

TEST(LinearLight, CodesDecodeAndRoundBackAndHalfTheLightIs188) {
    for (int code = 0; code < 256; ++code) {
        EXPECT_NEAR(colour::LinearOfCode()[std::size_t(code)], SrgbDecode(code), 1e-6) << code;
        EXPECT_EQ(colour::CodeOf(colour::LinearOfCode()[std::size_t(code)]), code);
    }
    // Half the light of white is coded 187.5 -> 188, not 128.
    EXPECT_EQ(colour::CodeOf(0.5f), 188);
    EXPECT_EQ(colour::CodeOf(-1.0f), 0);
    EXPECT_EQ(colour::CodeOf(2.0f), 255);
    EXPECT_EQ(colour::ColourOf({1.0f, 0.5f, 0.0f}), Rgb(255, 188, 0));
}

// Sharma, Wu and Dalal's test data for CIEDE2000 (Color Research and
// Application 30(1), 2005, table 1): pairs of L*a*b* colours and their
// difference, to four places.
struct Ciede2000Case {
    colour::CieLab x;
    colour::CieLab y;
    double difference;
};

const Ciede2000Case kSharma[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(Ciede2000, SharmaWuDalalTestData) {
    for (const Ciede2000Case& c : kSharma) {
        EXPECT_NEAR(colour::Ciede2000(c.x, c.y), c.difference, 5e-5) << c.x.l << " " << c.x.a;
        EXPECT_NEAR(colour::Ciede2000(c.y, c.x), c.difference, 5e-5) << "swapped";
    }
    // White's L* is 100, black's 0, both without colour.
    const colour::CieLab white = colour::CieLabOf({1, 1, 1});
    EXPECT_NEAR(white.l, 100, 1e-3);
    EXPECT_NEAR(white.a, 0, 1e-3);
    EXPECT_NEAR(white.b, 0, 1e-3);
    EXPECT_NEAR(colour::CieLabOf({0, 0, 0}).l, 0, 1e-9);
}

// A colour value of cube `cube` (red's six bits lowest), `corner` 0-3 codes
// into it on each channel.
ColourValue InCube(int cube, int corner) {
    const auto code = [corner](int k) { return (k << 2) + corner; };
    return Rgb(code(cube & 63), code((cube >> 6) & 63), code(cube >> 12));
}

double DifferenceTo(ColourValue colour, C64Index index) {
    return colour::Ciede2000(colour::CieLabOf(colour::LinearOf(colour)),
                             colour::CieLabOf(colour::PaletteLinear()[index]));
}

TEST(NearestTable, EachCubeHoldsTheNearestOfItsCentre) {
    // Every C64 colour is its own nearest, as the player shows it.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(colour::NearestC64(tessaro::C64Palette[std::size_t(i)]), i) << i;
    // Cubes all over, measured again; every colour of a cube gets its entry.
    for (int cube = 0; cube < colour::kNearestCubes; cube += 5) {
        const C64Index nearest =
            colour::NearestC64(colour::CieLabOf(colour::NearestCubeCentre(cube)));
        ASSERT_EQ(colour::NearestC64(InCube(cube, 0)), nearest) << cube;
        ASSERT_EQ(colour::NearestC64(InCube(cube, 3)), nearest) << cube;
    }
}

// Of a colour near a border the table may give the other colour, but that
// one is all but as near: a lattice through every cube, each colour against
// its nearest of all 16 (over all 2^24 colours 1.84 % get the other one, at
// worst 3.57 farther: bench/colourquality nearest).
TEST(NearestTable, AColourGetsTheNearestOrOneAllButAsNear) {
    int other = 0;
    for (int b = 1; b < 256; b += 6)
        for (int g = 2; g < 256; g += 7)
            for (int r = 0; r < 256; r += 5) {
                const ColourValue c = Rgb(r, g, b);
                const C64Index table = colour::NearestC64(c);
                const C64Index measured = colour::NearestC64(colour::CieLabOf(colour::LinearOf(c)));
                if (table == measured) continue;
                ++other;
                ASSERT_LT(DifferenceTo(c, table) - DifferenceTo(c, measured), 3.6)
                    << r << " " << g << " " << b;
            }
    EXPECT_LT(other, 43 * 37 * 52 / 20);
}

// Colours the brightness bands get wrong: mid grey is light red to them, pure
// green light grey.
TEST(NearestTable, GreysStayGreyAndGreenStaysGreen) {
    const C64Index grey = colour::NearestC64(Rgb(128, 128, 128));
    EXPECT_TRUE(grey == 12 || grey == 15) << int(grey);
    const C64Index green = colour::NearestC64(Rgb(0, 255, 0));
    EXPECT_TRUE(green == 5 || green == 13) << int(green);
    EXPECT_EQ(colour::NearestC64(Rgb(0, 0, 0)), 0);
    EXPECT_EQ(colour::NearestC64(Rgb(255, 255, 255)), 1);
}

using Cells = std::array<ColourValue, colour::kGridCells>;

// A width x height frame of fill(x, y).
template <typename Fill>
std::vector<ColourValue> Frame(int width, int height, Fill fill) {
    std::vector<ColourValue> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[std::size_t(y * width + x)] = fill(x, y);
    return pixels;
}

Cells Scaled(colour::Framing framing, ColourValue pad, const std::vector<ColourValue>& pixels,
             int width, int height) {
    colour::GridScaler scaler(framing, pad);
    Cells cells{};
    scaler.Scale(pixels, width, height, cells);
    return cells;
}

ColourValue Cell(const Cells& cells, int x, int y) {
    return cells[std::size_t(y * kColumns + x)];
}

TEST(GridScaler, ACheckerboardScalesToHalfTheLight) {
    const ColourValue white = Rgb(255, 255, 255);
    // 1.6 : 1 is wider than the screen's 1.4976 : 1: --fit fills the width,
    // --fill the height; both cover the middle cells with many squares.
    const auto pixels = Frame(800, 500, [&](int x, int y) { return (x + y) % 2 ? white : 0u; });
    for (const colour::Framing framing : {colour::Framing::kFit, colour::Framing::kFill}) {
        const Cells cells = Scaled(framing, Rgb(255, 0, 0), pixels, 800, 500);
        for (int y = 5; y < 45; ++y)
            for (int x = 0; x < kColumns; ++x)
                ASSERT_EQ(Cell(cells, x, y), Rgb(188, 188, 188)) << x << ", " << y;
    }
}

// A 4:3 frame shows 50 x (4 / 3) x 4 / (4 x 0.936) = 71.225 cells wide: 4.3875
// cells of pad either side, so columns 0-3 and 76-79 are the pad, 4 and 75
// mix 0.3875 of it with the frame in linear light.
TEST(GridScaler, FitKeepsThePalShapeAndPadsTheRest) {
    const ColourValue pad = tessaro::C64Palette[6];  // blue
    const auto pixels = Frame(640, 480, [](int, int) { return Rgb(255, 255, 255); });
    const Cells cells = Scaled(colour::Framing::kFit, pad, pixels, 640, 480);
    const double share = (kColumns - 50 * (4.0 / 3.0) * 4 / (4 * 0.936)) / 2 - 4;
    const colour::Linear p = colour::LinearOf(pad);
    const ColourValue mixed =
        colour::ColourOf({float(share * p.r + (1 - share)), float(share * p.g + (1 - share)),
                          float(share * p.b + (1 - share))});
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const ColourValue expected = x < 4 || x > 75     ? pad
                                         : x == 4 || x == 75 ? mixed
                                                             : Rgb(255, 255, 255);
            ASSERT_EQ(Cell(cells, x, y), expected) << x << ", " << y;
        }
    }
    // 16:9 at 1920 x 1080 fills the width: 80 x 4 x 0.936 / (16 / 9) = 168.5
    // pixels high, 42.12 rows; 3.94 rows of pad above and below.
    const auto wide = Frame(1920, 1080, [](int, int) { return Rgb(255, 255, 255); });
    const Cells wideCells = Scaled(colour::Framing::kFit, pad, wide, 1920, 1080);
    for (int x = 0; x < kColumns; ++x) {
        EXPECT_EQ(Cell(wideCells, x, 2), pad) << x;
        EXPECT_NE(Cell(wideCells, x, 3), pad) << x;
        EXPECT_EQ(Cell(wideCells, x, 4), Rgb(255, 255, 255)) << x;
        EXPECT_EQ(Cell(wideCells, x, 45), Rgb(255, 255, 255)) << x;
        EXPECT_NE(Cell(wideCells, x, 46), pad) << x;
        EXPECT_EQ(Cell(wideCells, x, 47), pad) << x;
    }
}

// --fill covers every cell, centred: a 16:9 frame loses its sides, so its left
// and right halves meet between columns 39 and 40; no cell takes the pad.
TEST(GridScaler, FillCoversEveryCellCentred) {
    const ColourValue red = Rgb(255, 0, 0);
    const ColourValue green = Rgb(0, 255, 0);
    for (const auto& [width, height] :
         {std::pair{1920, 1080}, std::pair{854, 480}, std::pair{480, 854}}) {
        const auto pixels =
            Frame(width, height, [&](int x, int) { return 2 * x < width ? red : green; });
        const Cells cells = Scaled(colour::Framing::kFill, Rgb(0, 0, 255), pixels, width, height);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
                ASSERT_EQ(Cell(cells, x, y), x < 40 ? red : green)
                    << width << "x" << height << " " << x << ", " << y;
    }
}

// Frames smaller than the grid are enlarged: of a frame of 2 x 1 pixels each
// pixel covers 40 columns; odd sizes keep their shape too.
TEST(GridScaler, SmallAndOddFramesAreEnlarged) {
    const ColourValue red = Rgb(255, 0, 0);
    const ColourValue blue = Rgb(0, 0, 255);
    const auto pixels = Frame(2, 1, [&](int x, int) { return x == 0 ? red : blue; });
    const Cells cells = Scaled(colour::Framing::kFill, 0, pixels, 2, 1);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) ASSERT_EQ(Cell(cells, x, y), x < 40 ? red : blue);
    // 97 x 61: one grey, any cell that is not pad is that grey.
    const auto odd = Frame(97, 61, [](int, int) { return Rgb(90, 90, 90); });
    const Cells oddCells = Scaled(colour::Framing::kFit, 0, odd, 97, 61);
    EXPECT_EQ(Cell(oddCells, 40, 25), Rgb(90, 90, 90));
    // A frame without pixels is all pad.
    const Cells none = Scaled(colour::Framing::kFit, red, {}, 0, 0);
    EXPECT_EQ(Cell(none, 0, 0), red);
    EXPECT_EQ(Cell(none, 79, 49), red);
}

// A picture with smooth gradients, edges and fine detail, at the grid's size.
std::vector<ColourValue> Picture(int shift) {
    return Frame(kColumns, kRows, [shift](int x, int y) {
        const int sx = x + shift;
        return Rgb((sx * 3 + y) % 256, (y * 5 + (sx / 7) * 20) % 256,
                   (sx * y) % 97 + (sx % 10 < 5 ? 100 : 0));
    });
}

std::vector<C64Index> Quantised(colour::CellColours& cells,
                                const std::vector<ColourValue>& picture) {
    std::vector<C64Index> indices(picture.size());
    cells.Quantise(picture, kColumns, kRows, indices.data());
    return indices;
}

struct DitherCase {
    const char* name;
    colour::Dither dither;
    colour::DitherSettings settings;
};

colour::DitherSettings With(void (*set)(colour::DitherSettings&)) {
    colour::DitherSettings settings;
    set(settings);
    return settings;
}

const DitherCase kDithers[] = {
    {"none", colour::Dither::kNone, {}},
    {"ordered", colour::Dither::kOrdered, {}},
    {"ordered_8x8", colour::Dither::kOrdered, With([](auto& s) { s.mapSide = 8; })},
    {"diffusion", colour::Dither::kDiffusion, {}},
    {"diffusion_floyd_steinberg_kept_by_nothing", colour::Dither::kDiffusion, With([](auto& s) {
         s.kernel = colour::DitherSettings::Kernel::kFloydSteinberg;
         s.keepMargin = 0;
     })},
    {"diffusion_sierra2", colour::Dither::kDiffusion,
     With([](auto& s) { s.kernel = colour::DitherSettings::Kernel::kSierra2; })},
};

// A still part of a clip gives the same cells frame after frame, from the
// first frame on, whatever came before it.
TEST(CellColours, AStillPictureKeepsItsCells) {
    for (const DitherCase& c : kDithers) {
        colour::CellColours cells(c.dither, c.settings);
        Quantised(cells, Picture(17));  // something else before
        const std::vector<C64Index> first = Quantised(cells, Picture(0));
        for (int frame = 1; frame < 3; ++frame)
            ASSERT_EQ(Quantised(cells, Picture(0)), first) << c.name << " frame " << frame;
    }
}

// The mixes of an ordered dither reproduce a flat colour's light: over the
// 4 x 4 map's repeats, the cells' linear light averages near the colour.
TEST(CellColours, OrderedMixesAverageToTheColour) {
    for (const ColourValue flat : {Rgb(90, 90, 90), Rgb(128, 128, 128), Rgb(160, 120, 100)}) {
        colour::CellColours cells(colour::Dither::kOrdered);
        const auto picture = Frame(kColumns, kRows, [flat](int, int) { return flat; });
        const std::vector<C64Index> indices = Quantised(cells, picture);
        colour::Linear mean{};
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < kColumns; ++x) {
                const colour::Linear& c =
                    colour::PaletteLinear()[indices[std::size_t(y * kColumns + x)]];
                mean = {mean.r + c.r, mean.g + c.g, mean.b + c.b};
            }
        const float n = 48 * kColumns;
        const double difference =
            colour::Ciede2000(colour::CieLabOf({mean.r / n, mean.g / n, mean.b / n}),
                              colour::CieLabOf(colour::LinearOf(flat)));
        const double nearestDifference = DifferenceTo(flat, colour::NearestC64(flat));
        EXPECT_LT(difference, 3.0) << std::hex << flat;
        EXPECT_LT(difference, nearestDifference) << std::hex << flat;
        // The pattern is fixed to the grid: 4 x 4 blocks repeat.
        for (int y = 0; y + 4 < kRows; ++y)
            for (int x = 0; x + 4 < kColumns; ++x)
                ASSERT_EQ(indices[std::size_t(y * kColumns + x)],
                          indices[std::size_t(y * kColumns + x + 4)]);
    }
}

// Error diffusion passes any change on to every cell after it; keeping a
// cell's colour while it is about as near stops a slight change of the whole
// picture (here its light a few hundredths brighter) from changing most of
// the cells, as it does without.
TEST(CellColours, DiffusionDoesNotBoilOnASlightChange) {
    const auto changed = [](colour::DitherSettings settings) {
        colour::CellColours cells(colour::Dither::kDiffusion, settings);
        const std::vector<C64Index> before = Quantised(cells, Picture(0));
        std::vector<ColourValue> brighter = Picture(0);
        for (ColourValue& c : brighter) {
            colour::Linear l = colour::LinearOf(c);
            c = colour::ColourOf(
                {l.r * 1.03f + 0.002f, l.g * 1.03f + 0.002f, l.b * 1.03f + 0.002f});
        }
        const std::vector<C64Index> after = Quantised(cells, brighter);
        int count = 0;
        for (std::size_t i = 0; i < before.size(); ++i) count += before[i] != after[i];
        return double(count) / double(before.size());
    };
    const double kept = changed({});
    colour::DitherSettings unkept;
    unkept.keepMargin = 0;
    const double plain = changed(unkept);
    EXPECT_LT(kept, 0.1);
    EXPECT_GT(plain, 3 * kept);
}

}  // namespace
