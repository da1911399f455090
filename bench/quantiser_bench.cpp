// LumaToC64 over every one of the 2^24 colours; items per second is colours
// per second on one core.
#include <benchmark/benchmark.h>

#include <cstdint>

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

}  // namespace

BENCHMARK_MAIN();
