#include "converter/quantiser.h"

namespace tessaro {

const std::array<platform::ColourValue, 16> C64Palette = {
    0x000000,  // 0 black
    0xFFFFFF,  // 1 white
    0x2B3768,  // 2 red
    0xB2A470,  // 3 cyan
    0x863D6F,  // 4 purple
    0x438D58,  // 5 green
    0x792835,  // 6 blue
    0x6FC7B8,  // 7 yellow
    0x254F6F,  // 8 orange
    0x003943,  // 9 brown
    0x59679A,  // 10 light red
    0x444444,  // 11 dark grey
    0x6C6C6C,  // 12 grey
    0x84D29A,  // 13 light green
    0xB55E6C,  // 14 light blue
    0x959595,  // 15 light grey
};

namespace {

// The brightness is 0.2989 R + 0.5866 G + 0.1145 B truncated, as the x87
// evaluates it: one rounding to a 64-bit significand per multiply and add.
// Wherever the exact sum is not whole that equals the integer part of the exact
// sum, so the sum is kept in integers, scaled by 10000.
constexpr std::uint32_t kWeightRed = 2989;
constexpr std::uint32_t kWeightGreen = 5866;
constexpr std::uint32_t kWeightBlue = 1145;
constexpr std::uint32_t kWeightScale = 10000;

// Where the exact sum is whole, the x87 lands just below it for 108 colours.
// These five are the ones whose brightness then drops into the next lower band;
// for the other 103 the lower brightness picks the same colour.
constexpr platform::ColourValue kBelowBand[] = {
    0x1B1B1B,  // (27, 27, 27):    27 -> 26
    0x2F4E21,  // (33, 78, 47):    61 -> 60
    0x6F507D,  // (125, 80, 111):  97 -> 96
    0xCFEEC1,  // (193, 238, 207): 221 -> 220
    0xD275FC,  // (252, 117, 210): 168 -> 167
};

// One band of brightness: the colour is `above` when the tested channel is
// greater than `threshold`, else `below`. A band without a test has threshold
// 255, which no channel exceeds.
struct Band {
    std::uint8_t shift;  // 0 tests red, 16 tests blue
    std::uint8_t threshold;
    C64Index above;
    C64Index below;
};

constexpr int kRed = 0;
constexpr int kBlue = 16;

struct BandRow {
    int first;
    int last;
    Band band;
};

// clang-format off
constexpr BandRow kBands[] = {
    // brightness  channel  >  above below
    {  0,  26, {kRed,  255,  0,  0}},
    { 27,  60, {kBlue,  60,  6,  9}},
    { 61,  76, {kRed,   86,  2, 11}},
    { 77,  96, {kBlue,  85,  4,  8}},
    { 97, 112, {kBlue, 144, 14, 12}},
    {113, 133, {kRed,   99, 10,  5}},
    {134, 167, {kBlue, 163,  3, 15}},
    {168, 220, {kBlue, 121, 13,  7}},
    {221, 255, {kRed,  255,  1,  1}},
};
// clang-format on

constexpr int kMaxBrightness = 255;

constexpr std::array<Band, kMaxBrightness + 1> MakeBandTable() {
    std::array<Band, kMaxBrightness + 1> table{};
    for (const BandRow& row : kBands) {
        for (int l = row.first; l <= row.last; ++l) table[l] = row.band;
    }
    return table;
}

constexpr std::array<Band, kMaxBrightness + 1> kBandOf = MakeBandTable();

inline C64Index Quantise(platform::ColourValue colour) {
    colour &= 0xFFFFFFu;
    const std::uint32_t r = colour & 0xFF;
    const std::uint32_t g = (colour >> 8) & 0xFF;
    const std::uint32_t b = colour >> 16;
    const std::uint32_t sum = kWeightRed * r + kWeightGreen * g + kWeightBlue * b;
    std::uint32_t l = sum / kWeightScale;
    if (l * kWeightScale == sum) [[unlikely]] {
        for (platform::ColourValue below : kBelowBand) {
            if (colour == below) --l;
        }
    }
    // The weights add up to one, so l never exceeds 255.
    const Band& band = kBandOf[l];
    const std::uint32_t channel = (colour >> band.shift) & 0xFF;
    return channel > band.threshold ? band.above : band.below;
}

}  // namespace

C64Index LumaToC64(platform::ColourValue colour) {
    return Quantise(colour);
}

void LumaToC64Row(std::span<const platform::ColourValue> colours, C64Index* indices) {
    for (std::size_t i = 0; i < colours.size(); ++i) indices[i] = Quantise(colours[i]);
}

}  // namespace tessaro
