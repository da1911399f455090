#pragma once
// An 8 x 8 transpose of bytes, for moving blocks between the row order of the
// window and the column order of PixelGrid.
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace tessaro {

// rows[i] holds bytes (i, 0) to (i, 7) in memory order; afterwards columns[j]
// holds bytes (0, j) to (7, j).
inline void Transpose8x8(const std::uint64_t rows[8], std::uint64_t columns[8]) {
#if defined(__x86_64__)
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&rows[i]));
    const __m128i a = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i b = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i c = _mm_unpacklo_epi8(r[4], r[5]);
    const __m128i d = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i abLow = _mm_unpacklo_epi16(a, b);
    const __m128i abHigh = _mm_unpackhi_epi16(a, b);
    const __m128i cdLow = _mm_unpacklo_epi16(c, d);
    const __m128i cdHigh = _mm_unpackhi_epi16(c, d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&columns[0]), _mm_unpacklo_epi32(abLow, cdLow));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&columns[2]), _mm_unpackhi_epi32(abLow, cdLow));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&columns[4]), _mm_unpacklo_epi32(abHigh, cdHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&columns[6]), _mm_unpackhi_epi32(abHigh, cdHigh));
#else
    std::uint8_t in[8][8];
    std::uint8_t out[8][8];
    std::memcpy(in, rows, sizeof in);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) out[j][i] = in[i][j];
    std::memcpy(columns, out, sizeof out);
#endif
}

}  // namespace tessaro
