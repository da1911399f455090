#include "converter/quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using platform::ColourValue;
using tessaro::C64Index;
using tessaro::LumaToC64;

ColourValue Rgb(int r, int g, int b) {
    return static_cast<ColourValue>(r) | static_cast<ColourValue>(g) << 8 |
           static_cast<ColourValue>(b) << 16;
}

// The brightness as the x87 evaluates it: every multiply and add rounded on its
// own to a 64-bit significand, in this order, then truncated. The x87 has no
// fused multiply-add, so no compiler setting can join the two roundings.
int ReferenceBrightness(int r, int g, int b) {
    long double sum = static_cast<long double>(r) * 0.2989L;
    sum = sum + static_cast<long double>(g) * 0.5866L;
    sum = sum + static_cast<long double>(b) * 0.1145L;
    return static_cast<int>(sum);
}

// The colour for a brightness, band by band.
C64Index ReferenceBand(int l, int r, int b) {
    if (l <= 26) return 0;
    if (l <= 60) return b > 60 ? 6 : 9;
    if (l <= 76) return r > 86 ? 2 : 11;
    if (l <= 96) return b > 85 ? 4 : 8;
    if (l <= 112) return b > 144 ? 14 : 12;
    if (l <= 133) return r > 99 ? 10 : 5;
    if (l <= 167) return b > 163 ? 3 : 15;
    if (l <= 220) return b > 121 ? 13 : 7;
    if (l <= 255) return 1;
    return 0;
}

int ExactSum(int r, int g, int b) {
    return 2989 * r + 5866 * g + 1145 * b;
}

// Every colour against the x87 evaluation, with garbage in bits 24-31. Also
// confirms that the reference is the real extended evaluation: of the 1582
// colours with a whole weighted sum it puts 108 one lower, and of those exactly
// five change colour.
TEST(LumaToC64, MatchesExtendedEvaluationForEveryColour) {
    int wholeSums = 0;
    int lower = 0;
    std::vector<ColourValue> changedBand;
    int mismatches = 0;
    for (ColourValue colour = 0; colour < (1u << 24); ++colour) {
        const int r = colour & 0xFF;
        const int g = (colour >> 8) & 0xFF;
        const int b = colour >> 16;
        const int l = ReferenceBrightness(r, g, b);
        const int exact = ExactSum(r, g, b);
        if (exact % 10000 == 0) {
            ++wholeSums;
            if (l != exact / 10000) {
                ++lower;
                if (ReferenceBand(l, r, b) != ReferenceBand(exact / 10000, r, b)) {
                    changedBand.push_back(colour);
                }
            }
        } else if (l != exact / 10000) {
            ADD_FAILURE() << "fractional sum truncated differently at 0x" << std::hex << colour;
        }
        const C64Index expected = ReferenceBand(l, r, b);
        const ColourValue noisy = colour | (colour * 2654435761u) << 24;
        if (LumaToC64(colour) != expected || LumaToC64(noisy) != expected) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << "colour 0x" << std::hex << colour << ": got " << std::dec
                              << int(LumaToC64(colour)) << " (" << int(LumaToC64(noisy))
                              << " with bits 24-31 set), want " << int(expected);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(wholeSums, 1582);
    EXPECT_EQ(lower, 108);
    const std::vector<ColourValue> five = {Rgb(27, 27, 27), Rgb(33, 78, 47), Rgb(125, 80, 111),
                                           Rgb(193, 238, 207), Rgb(252, 117, 210)};
    std::vector<ColourValue> sorted = changedBand;
    std::vector<ColourValue> fiveSorted = five;
    std::sort(sorted.begin(), sorted.end());
    std::sort(fiveSorted.begin(), fiveSorted.end());
    EXPECT_EQ(sorted, fiveSorted);
}

struct ColourCase {
    int r, g, b;
    int brightness;  // kAny where only the colour is known
    C64Index index;
};
constexpr int kAny = -1;

// Bands, greys, the strict thresholds and the five colours that the extended
// evaluation drops into the next lower band.
const ColourCase kColourCases[] = {
    {0, 0, 0, 0, 0},           {255, 255, 255, 255, 1},   {26, 26, 26, 26, 0},
    {27, 27, 27, 26, 0},       {28, 28, 28, 28, 9},       {0, 0, 255, 29, 6},
    {255, 0, 0, 76, 2},        {0, 255, 0, 149, 15},      {54, 54, 54, 53, 9},
    {108, 108, 108, 107, 12},  {60, 60, 60, kAny, 9},     {61, 61, 61, kAny, 11},
    {96, 96, 96, kAny, 4},     {97, 97, 97, kAny, 12},    {113, 113, 113, kAny, 10},
    {128, 128, 128, kAny, 10}, {134, 134, 134, kAny, 15}, {167, 167, 167, kAny, 3},
    {168, 168, 168, kAny, 13}, {220, 220, 220, kAny, 13}, {221, 221, 221, kAny, 1},
    {40, 40, 60, 42, 9},                               // 27-60: B > 60
    {40, 40, 61, 42, 6},       {86, 70, 0, 66, 11},    // 61-76: R > 86
    {87, 70, 0, 67, 2},        {99, 150, 50, 123, 5},  // 113-133: R > 99
    {100, 150, 50, 123, 10},   {33, 78, 47, 60, 9},       {125, 80, 111, 96, 4},
    {193, 238, 207, 220, 13},  {252, 117, 210, 167, 3},
};

TEST(LumaToC64, BandsThresholdsAndExceptions) {
    for (const ColourCase& c : kColourCases) {
        SCOPED_TRACE(testing::Message() << "(" << c.r << ", " << c.g << ", " << c.b << ")");
        EXPECT_EQ(LumaToC64(Rgb(c.r, c.g, c.b)), c.index);
        if (c.brightness != kAny) {
            EXPECT_EQ(ReferenceBrightness(c.r, c.g, c.b), c.brightness);
        }
    }
    // A read outside the image has every bit set and reads as white.
    EXPECT_EQ(LumaToC64(platform::kOutsideColour), 1);
}

// Each row kernel this processor runs, over every colour (with garbage in bits
// 24-31 on every other row), against the single-colour function checked above.
class RowKernels : public testing::TestWithParam<tessaro::RowKernel> {
  protected:
    void SetUp() override {
        if (!tessaro::RowKernelSupported(GetParam())) GTEST_SKIP() << "not on this processor";
    }
};

TEST_P(RowKernels, MatchEveryColour) {
    constexpr std::size_t kRow = 4096;
    std::vector<ColourValue> colours(kRow);
    std::vector<C64Index> indices(kRow);
    int mismatches = 0;
    for (ColourValue first = 0; first < (1u << 24); first += kRow) {
        const ColourValue noise = (first / kRow) % 2 == 0 ? 0 : 0xA5000000u;
        for (std::size_t i = 0; i < kRow; ++i)
            colours[i] = (first + ColourValue(i)) | (noise * ColourValue(i + 1));
        tessaro::LumaToC64Row(GetParam(), colours, indices.data());
        for (std::size_t i = 0; i < kRow; ++i) {
            if (indices[i] != LumaToC64(colours[i]) && ++mismatches <= 10) {
                ADD_FAILURE() << "colour 0x" << std::hex << colours[i] << ": got " << std::dec
                              << int(indices[i]) << ", want " << int(LumaToC64(colours[i]));
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Rows of every length up to a few blocks, so that short rows, whole blocks and
// the last partial block all meet colours of every band; nothing is written
// past the row's end.
TEST_P(RowKernels, EveryRowLength) {
    constexpr ColourValue kSentinel = 0xEE;
    for (std::size_t length = 0; length <= 100; ++length) {
        std::vector<ColourValue> colours(length);
        for (std::size_t i = 0; i < length; ++i)
            colours[i] = ColourValue(i * 2654435761u + length * 40503u) | 0x01000000u * (i % 3);
        if (length > 0) colours[length - 1] = platform::kOutsideColour;
        std::vector<C64Index> indices(length + 1, kSentinel);
        tessaro::LumaToC64Row(GetParam(), colours, indices.data());
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(indices[i], LumaToC64(colours[i])) << "length " << length << ", pixel " << i;
        }
        EXPECT_EQ(indices[length], kSentinel) << "length " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Quantiser, RowKernels,
                         testing::Values(tessaro::RowKernel::kScalar, tessaro::RowKernel::kSse2,
                                         tessaro::RowKernel::kAvx2),
                         [](const testing::TestParamInfo<tessaro::RowKernel>& info) {
                             switch (info.param) {
                                 case tessaro::RowKernel::kScalar:
                                     return "Scalar";
                                 case tessaro::RowKernel::kSse2:
                                     return "Sse2";
                                 case tessaro::RowKernel::kAvx2:
                                     return "Avx2";
                             }
                             return "Unknown";
                         });

TEST(C64Palette, PacksRedIntoTheLowByte) {
    const int rgb[16][3] = {
        {0, 0, 0},       {255, 255, 255}, {104, 55, 43},  {112, 164, 178},
        {111, 61, 134},  {88, 141, 67},   {53, 40, 121},  {184, 199, 111},
        {111, 79, 37},   {67, 57, 0},     {154, 103, 89}, {68, 68, 68},
        {108, 108, 108}, {154, 210, 132}, {108, 94, 181}, {149, 149, 149},
    };
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(tessaro::C64Palette[i], Rgb(rgb[i][0], rgb[i][1], rgb[i][2])) << "index " << i;
    }
}

}  // namespace
