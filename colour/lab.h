#pragma once
// CIE L*a*b* (D65 white, L* 0-100) of colours in linear light, and the
// CIEDE2000 difference on it, which follows how different two colours look:
// the converter's measure of how near a C64 colour is, and the one the
// benchmarks judge pictures by.
#include "colour/linearlight.h"

namespace colour {

struct CieLab {
    double l = 0;
    double a = 0;
    double b = 0;
};

CieLab CieLabOf(const Linear& linear);

// The CIEDE2000 colour difference (kL = kC = kH = 1); 1 is about the smallest
// difference an observer sees side by side.
double Ciede2000(const CieLab& x, const CieLab& y);

}  // namespace colour
