// LumaToC64 over every one of the 2^24 colours, one by one and by each row
// kernel; items per second is colours per second on one core. The row figures
// include filling the rows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "converter/quantiser.h"

namespace {

constexpr std::uint32_t kColours = 1u << 24;

void BM_LumaToC64AllColours(benchmark::State& state) {
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t colour = 0; colour < kColours; ++colour) {
            sum += tessaro::LumaToC64(colour);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kColours);
}
BENCHMARK(BM_LumaToC64AllColours)->Unit(benchmark::kMillisecond);

// The same through each row kernel, in rows of 4096 colours.
void BM_LumaToC64RowAllColours(benchmark::State& state) {
    const auto kernel = static_cast<tessaro::RowKernel>(state.range(0));
    if (!tessaro::RowKernelSupported(kernel)) {
        state.SkipWithError("kernel not supported on this processor");
        return;
    }
    constexpr std::uint32_t kRow = 4096;
    std::vector<platform::ColourValue> colours(kRow);
    std::vector<tessaro::C64Index> indices(kRow);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::uint32_t first = 0; first < kColours; first += kRow) {
            for (std::uint32_t i = 0; i < kRow; ++i) colours[i] = first + i;
            tessaro::LumaToC64Row(kernel, colours, indices.data());
            sum += indices[first / kRow % kRow];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kColours);
}
BENCHMARK(BM_LumaToC64RowAllColours)
    ->ArgName("kernel")  // 0 scalar, 1 SSE2, 2 AVX2
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
