#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/frameformat.h"

namespace {

namespace fs = std::filesystem;
using tessaro::kFrameSize;
using tessaro::kGridColumns;
using tessaro::kGridRows;

class FrameWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        path_ =
            fs::path(TEST_BINARY_DIR) /
            ("frame_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
             ".ani");
    }
    void TearDown() override { fs::remove(path_); }

    // The file's bytes after writing one frame per grid filler.
    template <typename... Fill>
    std::vector<std::uint8_t> WriteFrames(Fill... fill) {
        converter.AnimFile.Rewrite(path_.string());
        (..., (fill(), converter.WriteFrame()));
        converter.AnimFile.Close();
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    tessaro::Converter converter;  // every cell 0
    fs::path path_;
};

void FillGrid(tessaro::Converter& converter, int (*index)(int x, int y)) {
    for (int x = 0; x < kGridColumns; ++x) {
        for (int y = 0; y < kGridRows; ++y)
            converter.GridCell(x, y) = static_cast<std::uint8_t>(index(x, y));
    }
}

// Every cell where it belongs: pixel (x, y) lives in half y mod 2, at byte
// (y div 2) x 40 + (x div 2) of that half, in the high four bits when x is even;
// the last 24 bytes of each half are zero.
TEST_F(FrameWriterTest, EveryCellLandsInItsNibble) {
    auto pattern = [](int x, int y) { return (x * 7 + y * 3 + x * y) % 16; };
    const std::vector<std::uint8_t> frame = WriteFrames([&] { FillGrid(converter, pattern); });
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameSize));

    std::vector<std::uint8_t> want(kFrameSize, 0);
    for (int y = 0; y < kGridRows; ++y) {
        for (int x = 0; x < kGridColumns; ++x) {
            const int at = (y % 2) * 1024 + (y / 2) * 40 + x / 2;
            want[at] |= static_cast<std::uint8_t>(x % 2 == 0 ? pattern(x, y) << 4 : pattern(x, y));
        }
    }
    EXPECT_EQ(frame, want);
}

TEST_F(FrameWriterTest, FixedBytePositions) {
    const struct {
        int x, y, index;
        int byte;
        std::uint8_t value;
    } cases[] = {
        {0, 0, 6, 0, 0x60},     {1, 0, 14, 0, 0x0E}, {0, 1, 2, 1024, 0x20}, {79, 49, 9, 2023, 0x09},
        {78, 48, 9, 999, 0x90}, {2, 0, 5, 1, 0x50},  {0, 2, 3, 40, 0x30},   {79, 48, 15, 999, 0x0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell (" << c.x << ", " << c.y << ")");
        converter.PixelGrid.fill(0);
        const std::vector<std::uint8_t> frame =
            WriteFrames([&] { converter.GridCell(c.x, c.y) = c.index; });
        ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameSize));
        for (int i = 0; i < kFrameSize; ++i) {
            EXPECT_EQ(frame[i], i == c.byte ? c.value : 0) << "byte " << i;
        }
    }
}

TEST_F(FrameWriterTest, AllOnesLeavesPaddingZero) {
    const std::vector<std::uint8_t> frame =
        WriteFrames([this] { FillGrid(converter, [](int, int) { return 1; }); });
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kFrameSize));
    for (int i = 0; i < kFrameSize; ++i) {
        const bool padding = (i >= 1000 && i < 1024) || i >= 2024;
        ASSERT_EQ(frame[i], padding ? 0 : 0x11) << "byte " << i;
    }
}

TEST_F(FrameWriterTest, FramesFollowEachOther) {
    const std::vector<std::uint8_t> file = WriteFrames([this] { converter.GridCell(0, 0) = 1; },
                                                       [this] { converter.GridCell(0, 0) = 2; },
                                                       [this] { converter.GridCell(0, 0) = 3; });
    ASSERT_EQ(file.size(), 3u * kFrameSize);
    EXPECT_EQ(file[0], 0x10);
    EXPECT_EQ(file[kFrameSize], 0x20);
    EXPECT_EQ(file[2 * kFrameSize], 0x30);
}

// The output that could not be created surfaces at the first frame.
TEST_F(FrameWriterTest, FailedOpenSurfacesAtFirstFrame) {
    converter.AnimFile.Rewrite((fs::path(TEST_BINARY_DIR) / "no such folder" / "x.ani").string());
    try {
        converter.WriteFrame();
        FAIL() << "no error";
    } catch (const platform::IoError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
}

}  // namespace
