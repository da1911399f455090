#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "converter/bytetranspose.h"
#include "converter/converter.h"
#include "converter/frameformat.h"

namespace tessaro {

namespace {

constexpr int kBytesPerRow = kGridColumns / 2;  // two pixels to a byte
constexpr int kRowsPerHalf = kGridRows / 2;     // even rows, then odd rows
constexpr int kPadding = kHalfSize - kRowsPerHalf * kBytesPerRow;
static_assert(kPadding == kHalfPadding);

// The frame bytes of eight rows from y0 (even) down, for byte columns c0 to
// c0 + 7. Eight grid cells of a column, one above the other, are eight
// consecutive bytes of the grid, so a 64-bit load takes them at once; the left
// column's word shifted by four plus the right one's gives the eight bytes of one
// byte column (no carry: every cell is below 16). A transpose turns the eight
// byte columns into pieces of the eight rows, which alternate between the halves.
void EightRows(const Converter& converter, int y0, int c0, std::uint8_t* frame) {
    std::uint64_t columns[8];
    for (int i = 0; i < 8; ++i) {
        const int c = c0 + i;
        std::uint64_t left;
        std::uint64_t right;
        std::memcpy(&left, &converter.GridCell(2 * c, y0), sizeof left);
        std::memcpy(&right, &converter.GridCell(2 * c + 1, y0), sizeof right);
        columns[i] = (left << 4) + right;
    }
    std::uint64_t rows[8];
    Transpose8x8(columns, rows);
    for (int k = 0; k < 8; ++k) {
        const int y = y0 + k;
        std::memcpy(frame + (y % 2) * kHalfSize + (y / 2) * kBytesPerRow + c0, &rows[k], 8);
    }
}

}  // namespace

void Converter::WriteFrame() {
    // The whole frame goes to the file in one write; the bytes the system
    // takes before a failure stay in the file.
    std::array<std::uint8_t, kFrameSize> frame;
    for (int half = 0; half < 2; ++half) {
        std::fill_n(frame.data() + half * kHalfSize + kRowsPerHalf * kBytesPerRow, kPadding, 0);
    }
    // Bands of eight rows; the last one, rows 42-49, overlaps the one before and
    // writes the same bytes again.
    static_assert(kGridRows >= 8 && kBytesPerRow % 8 == 0);
    for (int y0 = 0;; y0 += 8) {
        const int band = std::min(y0, kGridRows - 8);
        for (int c0 = 0; c0 < kBytesPerRow; c0 += 8) EightRows(*this, band, c0, frame.data());
        if (band == kGridRows - 8) break;
    }
    AnimFile.Write(frame);
}

}  // namespace tessaro
