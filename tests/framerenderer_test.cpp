// The frame renderer: a table of frames against the 320 x 200 picture the C64
// screen shows, each cell a 4 x 4 square in its colour, at several scales.
#include "animation/framerenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/anifixture.h"

namespace {

using animation::FrameBytes;
using testing_support::CellColours;
using testing_support::kPaletteRgb;
using testing_support::PackFrame;

// A byte the renderer must leave alone: the gap at the end of each row.
constexpr std::uint8_t kSentinel = 0xA5;
constexpr std::size_t kGap = 5;

struct FrameCase {
    std::string name;
    CellColours cells;
    // Extra bytes set in the frame after packing (the padding of each half).
    bool dirtyPadding = false;
};

std::vector<FrameCase> Cases() {
    return {
        // Every colour in both halves (even and odd rows) and in both nibbles.
        {"AllColours", [](int x, int y) { return (x + 3 * y) % 16; }},
        {"AllColoursInRuns", [](int x, int) { return x / 5; }},
        {"SingleCell", [](int x, int y) { return x == 37 && y == 21 ? 7 : 0; }},
        {"Corners",
         [](int x, int y) {
             if (x == 0 && y == 0) return 1;
             if (x == 79 && y == 0) return 2;
             if (x == 0 && y == 49) return 3;
             if (x == 79 && y == 49) return 4;
             return 6;
         }},
        // The 24 bytes after each half hold no cells.
        {"PaddingIgnored", [](int x, int y) { return (x * y) % 16; }, true},
    };
}

FrameBytes Build(const FrameCase& c) {
    FrameBytes frame = PackFrame(c.cells);
    if (c.dirtyPadding) {
        for (int i = 1000; i < 1024; ++i) frame[static_cast<std::size_t>(i)] = 0xFF;
        for (int i = 2024; i < 2048; ++i) frame[static_cast<std::size_t>(i)] = 0xFF;
    }
    return frame;
}

class FrameRendererTest : public testing::TestWithParam<int> {};

TEST_P(FrameRendererTest, RgbPictureOfEachFrame) {
    const int scale = GetParam();
    const int width = 320 * scale;
    const int height = 200 * scale;
    const std::size_t stride = static_cast<std::size_t>(width) * 3 + kGap;
    for (const FrameCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(height), kSentinel);
        animation::RenderRgb(Build(c), scale, picture.data(), stride);

        std::vector<std::uint8_t> want(picture.size(), kSentinel);
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                const int index = c.cells(px / (4 * scale), py / (4 * scale));
                for (int k = 0; k < 3; ++k)
                    want[static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px) * 3 +
                         static_cast<std::size_t>(k)] = kPaletteRgb[index][k];
            }
        }
        ASSERT_EQ(picture, want);
    }
}

TEST_P(FrameRendererTest, IndexPictureOfEachFrame) {
    const int scale = GetParam();
    const int width = 320 * scale;
    const int height = 200 * scale;
    const std::size_t stride = static_cast<std::size_t>(width) + kGap;
    for (const FrameCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const FrameBytes frame = Build(c);
        std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(height), kSentinel);
        animation::RenderIndices(frame, scale, picture.data(), stride);

        std::vector<std::uint8_t> want(picture.size(), kSentinel);
        for (int py = 0; py < height; ++py) {
            for (int px = 0; px < width; ++px) {
                const int x = px / (4 * scale);
                const int y = py / (4 * scale);
                want[static_cast<std::size_t>(py) * stride + static_cast<std::size_t>(px)] =
                    static_cast<std::uint8_t>(c.cells(x, y));
                if (px % (4 * scale) == 0 && py % (4 * scale) == 0) {
                    EXPECT_EQ(animation::CellIndex(frame, x, y), c.cells(x, y));
                }
            }
        }
        ASSERT_EQ(picture, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, FrameRendererTest, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Scale" + std::to_string(info.param);
                         });

TEST(PaletteRgbTest, EveryIndexHasTheConvertersPreviewColour) {
    for (int i = 0; i < 16; ++i) {
        const auto rgb = animation::PaletteRgb(static_cast<tessaro::C64Index>(i));
        EXPECT_EQ(rgb[0], kPaletteRgb[i][0]) << i;
        EXPECT_EQ(rgb[1], kPaletteRgb[i][1]) << i;
        EXPECT_EQ(rgb[2], kPaletteRgb[i][2]) << i;
    }
}

}  // namespace
