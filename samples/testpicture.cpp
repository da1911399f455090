#include "samples/testpicture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "samples/bmpbuild.h"

namespace samples {

namespace {

constexpr int kBitsPerPixel = 24;
constexpr int kBytesPerPixel = 3;

struct Rgb {
    std::uint8_t r, g, b;
};

// Bars in colours close to the C64's own, so the preview shows them clearly.
constexpr std::array<Rgb, 8> kBars{{{255, 255, 255},
                                    {238, 238, 119},
                                    {170, 255, 238},
                                    {0, 204, 85},
                                    {204, 68, 204},
                                    {136, 0, 0},
                                    {0, 0, 170},
                                    {0, 0, 0}}};

// Digits 0-9, 3 x 5 cells each, one row per entry, the left cell in bit 2.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits{{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 3, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

constexpr int kBarsHeight = 80;
constexpr int kBallRadius = 28;
constexpr int kDigitScale = 6;  // screen pixels per font cell
constexpr int kCounterLeft = 12;
constexpr int kCounterTop = 96;

class Canvas {
  public:
    Canvas() : rowSize_(platform::BmpRowSize(kPictureWidth, kBitsPerPixel)) {
        pixels_.assign(static_cast<std::size_t>(rowSize_) * kPictureHeight, 0);
    }
    void Set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= kPictureWidth || y >= kPictureHeight) return;
        // Rows are stored bottom-up, each pixel as blue, green, red.
        std::uint8_t* p = pixels_.data() +
                          static_cast<std::size_t>(rowSize_) * (kPictureHeight - 1 - y) +
                          static_cast<std::size_t>(x) * kBytesPerPixel;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
    std::vector<std::uint8_t> Take() { return std::move(pixels_); }

  private:
    std::int64_t rowSize_;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace

PackedFrame DrawTestPicture(int index, int count) {
    Canvas canvas;
    for (int y = 0; y < kPictureHeight; ++y) {
        for (int x = 0; x < kPictureWidth; ++x) {
            if (y < kBarsHeight) {
                canvas.Set(x, y, kBars[static_cast<std::size_t>(x * 8 / kPictureWidth)]);
            } else {
                const auto grey = static_cast<std::uint8_t>(40 + x * 160 / kPictureWidth);
                canvas.Set(x, y, {grey, grey, grey});
            }
        }
    }

    // The ball goes there and back once over the animation, bouncing on the floor.
    const double phase = count > 1 ? static_cast<double>(index) / (count - 1) : 0.0;
    const double across = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
    const int cx = kBallRadius + static_cast<int>(across * (kPictureWidth - 2 * kBallRadius));
    const int floor = kPictureHeight - kBallRadius - 4;
    const int cy = floor - static_cast<int>(std::abs(std::sin(phase * 3 * M_PI)) * 90);
    for (int y = cy - kBallRadius; y <= cy + kBallRadius; ++y) {
        for (int x = cx - kBallRadius; x <= cx + kBallRadius; ++x) {
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= kBallRadius * kBallRadius)
                canvas.Set(x, y,
                           dx + dy < -kBallRadius / 2 ? Rgb{255, 119, 119} : Rgb{221, 40, 30});
        }
    }

    // The frame number, four digits at least.
    std::string number = std::to_string(index);
    if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
    for (std::size_t d = 0; d < number.size(); ++d) {
        const auto& glyph = kDigits[static_cast<std::size_t>(number[d] - '0')];
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                if (((glyph[static_cast<std::size_t>(row)] >> (2 - col)) & 1) == 0) continue;
                for (int sy = 0; sy < kDigitScale; ++sy)
                    for (int sx = 0; sx < kDigitScale; ++sx)
                        canvas.Set(
                            kCounterLeft + (static_cast<int>(d) * 4 + col) * kDigitScale + sx,
                            kCounterTop + row * kDigitScale + sy, {255, 255, 0});
            }
        }
    }

    PackedFrame frame{};
    frame.pixels = canvas.Take();
    frame.header.biSize = platform::kBmpInfoHeaderSize;
    frame.header.biWidth = kPictureWidth;
    frame.header.biHeight = kPictureHeight;
    frame.header.biPlanes = 1;
    frame.header.biBitCount = kBitsPerPixel;
    frame.header.biCompression = platform::kBiRgb;
    frame.header.biSizeImage = static_cast<std::uint32_t>(frame.pixels.size());
    return frame;
}

std::vector<std::uint8_t> TestPictureBmp(int index, int count) {
    PackedFrame frame = DrawTestPicture(index, count);
    BmpOptions options;
    options.width = frame.header.biWidth;
    options.height = frame.header.biHeight;
    options.bitCount = kBitsPerPixel;
    options.pixelData = std::move(frame.pixels);
    return BuildBmp(options, nullptr);
}

std::string FrameFileName(const std::string& prefix, int index) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", index);
    return prefix + number + ".bmp";
}

}  // namespace samples
