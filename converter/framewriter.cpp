#include "converter/framewriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "converter/grabber.h"

namespace tessaro {

platform::ByteFile AnimFile;

namespace {

constexpr int kBytesPerRow = kGridColumns / 2;  // two pixels to a byte
constexpr int kRowsPerHalf = kGridRows / 2;     // even rows, then odd rows
constexpr int kPadding = kHalfSize - kRowsPerHalf * kBytesPerRow;

// The frame bytes of eight rows from y0 (even) down, for byte columns c0 to
// c0 + 7. Eight grid cells of a column, one above the other, are eight
// consecutive bytes of the grid, so a 64-bit load takes them at once; the left
// column's word shifted by four plus the right one's gives the eight bytes of one
// byte column (no carry: every cell is below 16). An 8 x 8 byte transpose then
// turns the eight byte columns into eight row pieces.
#if defined(__x86_64__)
void EightRows(int y0, int c0, std::uint8_t* frame) {
    __m128i column[8];
    for (int i = 0; i < 8; ++i) {
        const int c = c0 + i;
        std::uint64_t left;
        std::uint64_t right;
        std::memcpy(&left, &GridCell(2 * c, y0), sizeof left);
        std::memcpy(&right, &GridCell(2 * c + 1, y0), sizeof right);
        column[i] = _mm_cvtsi64_si128(static_cast<long long>((left << 4) + right));
    }
    const __m128i a = _mm_unpacklo_epi8(column[0], column[1]);
    const __m128i b = _mm_unpacklo_epi8(column[2], column[3]);
    const __m128i c = _mm_unpacklo_epi8(column[4], column[5]);
    const __m128i d = _mm_unpacklo_epi8(column[6], column[7]);
    const __m128i abLow = _mm_unpacklo_epi16(a, b);
    const __m128i abHigh = _mm_unpackhi_epi16(a, b);
    const __m128i cdLow = _mm_unpacklo_epi16(c, d);
    const __m128i cdHigh = _mm_unpackhi_epi16(c, d);
    // Each holds two rows: row y0 + 2k in its low half, y0 + 2k + 1 in its high.
    const __m128i pairs[4] = {_mm_unpacklo_epi32(abLow, cdLow), _mm_unpackhi_epi32(abLow, cdLow),
                              _mm_unpacklo_epi32(abHigh, cdHigh),
                              _mm_unpackhi_epi32(abHigh, cdHigh)};
    const int r0 = y0 / 2;
    for (int k = 0; k < 4; ++k) {
        std::uint8_t* even = frame + (r0 + k) * kBytesPerRow + c0;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(even), pairs[k]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(even + kHalfSize),
                         _mm_unpackhi_epi64(pairs[k], pairs[k]));
    }
}
#endif

}  // namespace

void WriteFrame() {
    // The whole frame goes to the file in one write; the bytes the system
    // takes before a failure stay in the file.
    std::array<std::uint8_t, kFrameSize> frame;
    for (int half = 0; half < 2; ++half) {
        std::fill_n(frame.data() + half * kHalfSize + kRowsPerHalf * kBytesPerRow, kPadding, 0);
    }
#if defined(__x86_64__)
    // Bands of eight rows; the last one, rows 42-49, overlaps the one before and
    // writes the same bytes again.
    static_assert(kGridRows >= 8 && kBytesPerRow % 8 == 0);
    for (int y0 = 0;; y0 += 8) {
        const int band = std::min(y0, kGridRows - 8);
        for (int c0 = 0; c0 < kBytesPerRow; c0 += 8) EightRows(band, c0, frame.data());
        if (band == kGridRows - 8) break;
    }
#else
    for (int half = 0; half < 2; ++half) {
        std::uint8_t* out = frame.data() + half * kHalfSize;
        for (int r = 0; r < kRowsPerHalf; ++r) {
            const int y = 2 * r + half;
            for (int c = 0; c < kBytesPerRow; ++c) {
                *out++ =
                    static_cast<std::uint8_t>(16 * GridCell(2 * c, y) + GridCell(2 * c + 1, y));
            }
        }
    }
#endif
    AnimFile.Write(frame);
}

}  // namespace tessaro
