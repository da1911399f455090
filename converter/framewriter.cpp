#include "converter/framewriter.h"

#include <array>
#include <cstdint>

#include "converter/grabber.h"

namespace tessaro {

platform::ByteFile AnimFile;

namespace {

constexpr int kBytesPerRow = kGridColumns / 2;  // two pixels to a byte
constexpr int kRowsPerHalf = kGridRows / 2;     // even rows, then odd rows

}  // namespace

void WriteFrame() {
    // The whole frame goes to the file in one write; the bytes the system
    // takes before a failure stay in the file.
    std::array<std::uint8_t, kFrameSize> frame{};
    for (int half = 0; half < 2; ++half) {
        std::uint8_t* out = frame.data() + half * kHalfSize;
        for (int r = 0; r < kRowsPerHalf; ++r) {
            const int y = 2 * r + half;
            for (int c = 0; c < kBytesPerRow; ++c) {
                *out++ =
                    static_cast<std::uint8_t>(16 * GridCell(2 * c, y) + GridCell(2 * c + 1, y));
            }
        }
        // The rest of the half, 24 bytes, stays zero.
    }
    AnimFile.Write(frame);
}

}  // namespace tessaro
