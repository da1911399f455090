#pragma once
// What the processor offers beyond the x86-64 baseline (which has SSE2), asked
// once per process. Vector kernels built for AVX2 run only where this says so.

namespace platform {

inline bool HasAvx2() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace platform
