#include "gui/forms/rgbrow.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/bitmap.h"
#include "image/cpufeatures.h"

namespace platform::forms {

// A plain loop the compiler vectorises.
void ToQRgbRowPlain(QRgb* row, std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) {
        const ColourValue colour = row[x];
        row[x] =
            0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
    }
}

#if defined(__x86_64__)

// The same eight pixels at a time: one byte shuffle and one OR.
__attribute__((target("avx2"))) void ToQRgbRowAvx2(QRgb* row, std::size_t count) {
    const __m256i swap =
        _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1,  //
                         2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        auto* at = reinterpret_cast<__m256i*>(row + x);
        _mm256_storeu_si256(
            at, _mm256_or_si256(_mm256_shuffle_epi8(_mm256_loadu_si256(at), swap), opaque));
    }
    ToQRgbRowPlain(row + x, count - x);
}

#endif

void ToQRgbRow(QRgb* row, std::size_t count) {
#if defined(__x86_64__)
    if (platform::HasAvx2()) {
        ToQRgbRowAvx2(row, count);
        return;
    }
#endif
    ToQRgbRowPlain(row, count);
}

}  // namespace platform::forms
