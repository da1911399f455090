#pragma once
// A row of bitmap colour values (red in the low byte) turned into Qt's
// 0xffRRGGBB in place: red and blue swap, the top byte becomes 0xff. The
// AVX2 kernel takes eight pixels at a time where the processor has it.
#include <QRgb>
#include <cstddef>

namespace platform::forms {

void ToQRgbRow(QRgb* row, std::size_t count);

// The kernels ToQRgbRow chooses from.
void ToQRgbRowPlain(QRgb* row, std::size_t count);
#if defined(__x86_64__)
void ToQRgbRowAvx2(QRgb* row, std::size_t count);  // only where HasAvx2()
#endif

}  // namespace platform::forms
