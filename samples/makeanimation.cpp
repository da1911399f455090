// Writes the sample animation for the player: the test picture reduced to
// 80 x 60 (each pixel the mean of a 4 x 4 block), converted frame by frame
// by the converter's core with its window 10 rows down, so that the bars, the
// counter and the bouncing ball all show.
//   make_animation <out.ani> <frame count>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "converter/converter.h"
#include "image/bmpformat.h"
#include "samples/testpicture.h"

namespace {

constexpr int kReduction = 4;  // picture pixels to a side of one sample pixel
constexpr int kWidth = samples::kPictureWidth / kReduction;
constexpr int kHeight = samples::kPictureHeight / kReduction;
constexpr int kWindowTop = 10;

// Frame `index` of `count`, reduced, as the converter's source image.
void LoadReducedPicture(int index, int count, tessaro::Converter& converter) {
    const samples::PackedFrame frame = samples::DrawTestPicture(index, count);
    const auto rowSize = static_cast<std::size_t>(platform::BmpRowSize(samples::kPictureWidth, 24));
    converter.SourceBitmap.SetSize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned sum[3] = {0, 0, 0};  // blue, green, red
            for (int dy = 0; dy < kReduction; ++dy) {
                // Rows are stored bottom-up.
                const int row = samples::kPictureHeight - 1 - (y * kReduction + dy);
                const std::uint8_t* p = frame.pixels.data() +
                                        static_cast<std::size_t>(row) * rowSize +
                                        static_cast<std::size_t>(x * kReduction) * 3;
                for (int dx = 0; dx < kReduction * 3; ++dx) sum[dx % 3] += p[dx];
            }
            constexpr unsigned kBlock = kReduction * kReduction;
            converter.SourceBitmap.SetPixel(
                x, y, sum[2] / kBlock | (sum[1] / kBlock) << 8 | (sum[0] / kBlock) << 16);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_animation <out.ani> <frame count>\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    try {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path(), error);
        tessaro::Converter converter;
        converter.AnimFile.Rewrite(argv[1]);
        converter.OffsetY = kWindowTop;
        for (int i = 0; i < count; ++i) {
            LoadReducedPicture(i, count, converter);
            converter.ConvertFrame();
            converter.WriteFrame();
        }
        converter.AnimFile.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_animation: %s\n", e.what());
        return 1;
    }
    return 0;
}
