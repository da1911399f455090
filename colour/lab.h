#pragma once
// Perceptual colour spaces of colours in linear light, where distances follow
// how different colours look:
// - OKLab (Ottosson 2020): lightness L 0-1 and two opponent axes; its plain
//   distance is the converter's measure of how near a C64 colour is.
// - CIE L*a*b* (D65 white, L* 0-100) and the CIEDE2000 difference on it: the
//   measure the benchmarks judge pictures by.
#include "colour/linearlight.h"

namespace colour {

struct OkLab {
    float l = 0;
    float a = 0;
    float b = 0;
};

OkLab OkLabOf(const Linear& linear);

inline float DistanceSquared(const OkLab& x, const OkLab& y) {
    const float dl = x.l - y.l;
    const float da = x.a - y.a;
    const float db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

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
