// Timings of the kit's image rendering (no caches): the shadows and the ring that the Pillow
// comparison in compare_pillow.py measures the same way.
#include <benchmark/benchmark.h>

#include "ui/kit/icons.h"
#include "ui/kit/palette.h"
#include "ui/kit/ring_progress.h"
#include "ui/kit/shadow.h"

namespace {

using velmora::SHADOW_LG;

void BM_ShadowCard340x210(benchmark::State& st) {
    for (auto _ : st) {
        // DoNotOptimize keeps the compiler from dropping an image that nothing reads.
        benchmark::DoNotOptimize(velmora::render_card_shadow_image(
            340, 210, 26, SHADOW_LG.dy, SHADOW_LG.blur, SHADOW_LG.alpha, SHADOW_LG.pad));
    }
}
BENCHMARK(BM_ShadowCard340x210)->Unit(benchmark::kMillisecond);

void BM_ShadowStretch500x560(benchmark::State& st) {
    for (auto _ : st) {
        benchmark::DoNotOptimize(velmora::render_card_shadow_image(
            500, 560, 20, SHADOW_LG.dy, SHADOW_LG.blur, SHADOW_LG.alpha, SHADOW_LG.pad));
    }
}
BENCHMARK(BM_ShadowStretch500x560)->Unit(benchmark::kMillisecond);

void BM_Ring140(benchmark::State& st) {
    double f = 0.0;
    for (auto _ : st) {
        // Moves the fraction on before each drawing, so successive rings differ. The first values
        // are 0.0137 and 0.0274; once 0.99 is reached the next is 0.01, so the second round starts
        // 0.01, 0.0237 and draws other fractions than the first.
        f = f >= 0.99 ? 0.01 : f + 0.0137;
        benchmark::DoNotOptimize(
            velmora::render_ring_image(140, f, velmora::TRACK.light, velmora::INDIGO.light));
    }
}
BENCHMARK(BM_Ring140)->Unit(benchmark::kMillisecond);

void BM_Icon44(benchmark::State& st) {
    for (auto _ : st) {
        benchmark::DoNotOptimize(
            velmora::render_icon_image(velmora::IconKind::check_bold, "#3fa563", 44));
    }
}
BENCHMARK(BM_Icon44)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies the main function that runs the benchmarks registered by the BENCHMARK lines above.
BENCHMARK_MAIN();
