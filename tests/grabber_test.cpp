#include "converter/grabber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "converter/converter.h"
#include "samples/bmpbuild.h"
#include "samples/writefile.h"
#include "tests/support/scratchdir.h"

namespace {

using platform::Bitmap;
using platform::ColourValue;
using namespace tessaro;
namespace fs = std::filesystem;

// A source pixel whose quantised colour varies with its position, so a grid
// read from the wrong place shows.
ColourValue PatternColour(int x, int y) {
    return static_cast<ColourValue>((x * 37 + y * 11) & 0xFF) |
           static_cast<ColourValue>((x * 5 + y * 29) & 0xFF) << 8 |
           static_cast<ColourValue>((x * 13 + y * 3) & 0xFF) << 16;
}

struct PainterCalls {
    int count = 0;
    const Bitmap* bitmap = nullptr;
    int x = -1, y = -1;
};

class GrabberTest : public testing::Test {
  protected:
    void SetUp() override {
        converter.SetPreviewPainter([this](const Bitmap& preview, int x, int y) {
            ++painted_.count;
            painted_.bitmap = &preview;
            painted_.x = x;
            painted_.y = y;
        });
    }

    void FillSource(int width, int height, std::function<ColourValue(int, int)> colour) {
        converter.SourceBitmap.SetSize(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) converter.SourceBitmap.SetPixel(x, y, colour(x, y));
        }
    }

    // Whether cell (x, y) and its preview pixel show the colour index `want`.
    testing::AssertionResult CellIs(int x, int y, C64Index want) const {
        const C64Index cell = converter.GridCell(x, y);
        const ColourValue shown = converter.PreviewBitmap.Pixel(x, y);
        if (cell != want || shown != C64Palette[want]) {
            return testing::AssertionFailure()
                   << "cell (" << x << ", " << y << ") holds " << int(cell) << ", preview 0x"
                   << std::hex << shown << "; want " << std::dec << int(want);
        }
        return testing::AssertionSuccess();
    }

    Converter converter;  // as the converter starts
    PainterCalls painted_;
};

// The state the converter starts in, and a conversion of the empty source in
// it: nothing converted, the white preview still drawn at the marker.
TEST_F(GrabberTest, EmptySourceConvertsNothingButDrawsThePreview) {
    EXPECT_EQ(converter.SourceBitmap.Width(), 0);
    EXPECT_EQ(converter.SourceBitmap.Height(), 0);
    ASSERT_EQ(converter.PreviewBitmap.Width(), kGridColumns);
    ASSERT_EQ(converter.PreviewBitmap.Height(), kGridRows);
    EXPECT_EQ(converter.OffsetX, 0);
    EXPECT_EQ(converter.OffsetY, 0);
    EXPECT_TRUE(std::all_of(converter.PixelGrid.begin(), converter.PixelGrid.end(),
                            [](C64Index i) { return i == 0; }));
    for (int x = 0; x < kGridColumns; ++x)
        for (int y = 0; y < kGridRows; ++y)
            ASSERT_EQ(converter.PreviewBitmap.Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(painted_.count, 0);
    converter.GridWidth = converter.GridHeight = -1;

    converter.ConvertFrame();

    EXPECT_EQ(converter.GridWidth, 0);
    EXPECT_EQ(converter.GridHeight, 0);
    for (int x = 0; x < kGridColumns; ++x) {
        for (int y = 0; y < kGridRows; ++y) {
            ASSERT_EQ(converter.GridCell(x, y), 0);
            ASSERT_EQ(converter.PreviewBitmap.Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
        }
    }
    EXPECT_EQ(painted_.count, 1);
    EXPECT_EQ(painted_.bitmap, &converter.PreviewBitmap);
    EXPECT_EQ(painted_.x, 384);
    EXPECT_EQ(painted_.y, 191);
}

TEST(ScrollOffset, TruncatesTheExtendedProduct) {
    const struct {
        int size, window, position, offset;
    } cases[] = {
        {133, 80, 100, 52},  // 52.99...: one short of W - 80
        {186, 80, 100, 105}, {21, 80, 100, -58},  {103, 50, 100, 52},
        {40, 80, 50, -20},   {0, 80, 100, -80},   {0, 50, 100, -50},
        {0, 80, 1, 0},       {320, 80, 100, 240}, {133, 80, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollOffset(c.size, c.window, c.position), c.offset)
            << c.size << " - " << c.window << " at " << c.position;
    }
}

TEST_F(GrabberTest, ScrollHandlersSetTheOffsetFromTheSourceAndGrab) {
    FillSource(133, 103, PatternColour);
    converter.ChangeWidth(100);
    EXPECT_EQ(converter.OffsetX, 52);
    EXPECT_EQ(converter.OffsetY, 0);
    EXPECT_EQ(painted_.count, 1);
    converter.ChangeHeight(100);
    EXPECT_EQ(converter.OffsetY, 52);
    EXPECT_EQ(painted_.count, 2);
    ASSERT_TRUE(CellIs(0, 0, LumaToC64(PatternColour(52, 52))));
    ASSERT_TRUE(CellIs(79, 49, LumaToC64(PatternColour(131, 101))));
}

// A large image converts the 80 x 50 window at the offsets, row by row.
TEST_F(GrabberTest, LargeImageConvertsTheWindowAtTheOffsets) {
    FillSource(320, 240, PatternColour);
    converter.OffsetX = 200;
    converter.OffsetY = 170;
    converter.ConvertFrame();
    EXPECT_EQ(converter.GridWidth, kGridColumns);
    EXPECT_EQ(converter.GridHeight, kGridRows);
    for (int x = 0; x < kGridColumns; ++x) {
        for (int y = 0; y < kGridRows; ++y)
            ASSERT_TRUE(CellIs(x, y, LumaToC64(PatternColour(x + 200, y + 170))));
    }
    // Partly past the right and bottom edges: those reads are white.
    converter.OffsetX = 280;
    converter.OffsetY = 220;
    converter.ConvertFrame();
    for (int x = 0; x < kGridColumns; ++x) {
        for (int y = 0; y < kGridRows; ++y) {
            const bool inside = x + 280 < 320 && y + 220 < 240;
            ASSERT_TRUE(CellIs(x, y, inside ? LumaToC64(PatternColour(x + 280, y + 220)) : 1));
        }
    }
}

// A small image converts only its own size of cells; with the window left of
// and above it the reads outside are white (index 1); the cells it does not
// cover keep what the larger image before it left, in the grid and the preview.
TEST_F(GrabberTest, SmallImageWithNegativeOffsetsLeavesStaleCells) {
    FillSource(80, 50, PatternColour);
    converter.ConvertFrame();

    FillSource(40, 30, [](int, int) { return 0x808080u; });  // grey 128: index 10
    converter.OffsetX = ScrollOffset(40, kGridColumns, 50);  // -20
    converter.OffsetY = ScrollOffset(30, kGridRows, 50);     // -10
    ASSERT_EQ(converter.OffsetX, -20);
    ASSERT_EQ(converter.OffsetY, -10);
    converter.ConvertFrame();

    EXPECT_EQ(converter.GridWidth, 40);
    EXPECT_EQ(converter.GridHeight, 30);
    for (int x = 0; x < kGridColumns; ++x) {
        for (int y = 0; y < kGridRows; ++y) {
            if (x >= 40 || y >= 30) {
                ASSERT_TRUE(CellIs(x, y, LumaToC64(PatternColour(x, y))));
            } else {
                ASSERT_TRUE(CellIs(x, y, x < 20 || y < 10 ? 1 : 10));
            }
        }
    }
}

// Windows of sizes that do and do not fill whole 8 x 8 blocks: every converted
// cell holds its own pixel's index, every other one what the frame before left.
TEST_F(GrabberTest, EverySizeOfWindowFillsExactlyItsCells) {
    const auto earlier = [](int x, int y) { return PatternColour(y + 3, x + 7) ^ 0x5A5A5Au; };
    for (const auto& [width, height] :
         {std::pair{1, 1}, {7, 50}, {8, 8}, {13, 11}, {79, 49}, {80, 9}, {17, 50}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        FillSource(kGridColumns, kGridRows, earlier);
        converter.ConvertFrame();
        FillSource(width, height, PatternColour);
        converter.ConvertFrame();
        for (int x = 0; x < kGridColumns; ++x) {
            for (int y = 0; y < kGridRows; ++y) {
                const bool converted = x < width && y < height;
                ASSERT_TRUE(
                    CellIs(x, y, LumaToC64(converted ? PatternColour(x, y) : earlier(x, y))));
            }
        }
    }
}

// Offsets taken on a wide image put every read of a narrow one outside.
TEST_F(GrabberTest, OffsetsFromAWiderImageReadOnlyWhite) {
    FillSource(320, 240, PatternColour);
    converter.ChangeWidth(100);
    ASSERT_EQ(converter.OffsetX, 240);
    FillSource(100, 60, PatternColour);
    converter.ConvertFrame();
    for (int x = 0; x < kGridColumns; ++x) {
        for (int y = 0; y < kGridRows; ++y) ASSERT_TRUE(CellIs(x, y, 1));
    }
}

// The rows a run loads are all that converter.ConvertFrame reads: for files of every kind
// and offsets inside, across and outside the image, a load of WindowRows alone,
// with the file emptied right after it, converts to the same grid and preview as
// the whole file. Cells the window does not cover keep what was there before.
TEST_F(GrabberTest, TheWindowRowsAreAllConvertFrameReads) {
    const auto file = [](int bits, std::uint32_t compression, bool topDown, int width, int height) {
        samples::BmpOptions o;
        o.width = width;
        o.height = height;
        o.bitCount = bits;
        o.compression = compression;
        o.topDown = topDown;
        if (bits <= 8)
            for (int i = 0; i < (1 << bits); ++i) o.palette.push_back(PatternColour(i, 3 * i));
        return samples::BuildBmp(o, [&](int x, int y) {
            const ColourValue c = PatternColour(x, y);
            return bits <= 8 ? (x / 3 + y / 2 * 7) % (1u << bits) : c;
        });
    };
    std::vector<std::uint8_t> cut = file(24, 0, false, 640, 480);
    cut.resize(cut.size() - 100 * 1920 - 333);  // inside rows 100 to 149 from the top
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"24 bits bottom-up", file(24, 0, false, 640, 480)},
        {"24 bits top-down", file(24, 0, true, 641, 480)},
        {"8 bits", file(8, 0, false, 333, 201)},
        {"RLE8", file(8, 1, false, 333, 201)},
        {"RLE4", file(4, 2, false, 333, 201)},
        {"24 bits cut short in the window", cut},
        {"smaller than the window", file(24, 0, false, 40, 30)},
    };
    const std::pair<int, int> offsets[] = {{0, 0},       {17, 100},   {-20, -10}, {600, 450},
                                           {1000, 1000}, {-100, -60}, {5, 125},   {300, 180}};
    const testing_support::ScratchDir dir(TEST_BINARY_DIR);
    const fs::path path = dir.Path() / "window.bmp";
    for (const auto& [name, bytes] : files) {
        for (const auto& [x, y] : offsets) {
            SCOPED_TRACE(testing::Message() << name << " at " << x << ", " << y);
            converter.OffsetX = x;
            converter.OffsetY = y;
            const auto before = [](int cx, int cy) { return C64Index((cx * 7 + cy) % 16); };
            const auto convert = [&](auto load) {
                for (int cx = 0; cx < kGridColumns; ++cx)
                    for (int cy = 0; cy < kGridRows; ++cy)
                        converter.GridCell(cx, cy) = before(cx, cy);
                ASSERT_TRUE(samples::WriteFileBytes(path.string(), bytes));
                load();
                fs::resize_file(path, 0);
                converter.ConvertFrame();
            };
            convert([&] { converter.SourceBitmap.LoadFromFile(path.string()); });
            const auto grid = converter.PixelGrid;
            std::vector<ColourValue> preview;
            for (int cy = 0; cy < kGridRows; ++cy)
                for (int cx = 0; cx < kGridColumns; ++cx)
                    preview.push_back(converter.PreviewBitmap.Pixel(cx, cy));
            convert([&] {
                converter.SourceBitmap.LoadRowsFromFile(path.string(), WindowRowsOf(converter));
            });
            EXPECT_EQ(converter.PixelGrid, grid);
            for (int cy = 0; cy < kGridRows; ++cy)
                for (int cx = 0; cx < kGridColumns; ++cx)
                    ASSERT_EQ(converter.PreviewBitmap.Pixel(cx, cy),
                              preview[std::size_t(cy * kGridColumns + cx)]);
        }
    }
    fs::remove(path);
}

}  // namespace
