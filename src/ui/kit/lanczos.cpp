// Lanczos-3 weight tables and the separable passes over coverage planes.
#include "ui/kit/lanczos.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "ui/kit/lru_cache.h"

namespace velmora::kit {

namespace {

// Resampling weights are built, cached and applied here, one axis at a time. make_table gives each
// output a window of input samples, weights that sum to 1 and running sums of them, and
// lanczos_table shares the result. The mask pass needs only the running sums, so a run costs two
// lookups per output however long it is; the float passes multiply by the weights. No pass checks
// its buffers, so their sizes must match the table they are given.
double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

double lanczos3(double x) {
    if (x > -3.0 && x < 3.0) return sinc(x) * sinc(x / 3.0);
    return 0.0;
}

std::unique_ptr<LanczosTable> make_table(int in_size, int out_size) {
    auto t = std::make_unique<LanczosTable>();
    t->in_size = in_size;
    t->out_size = out_size;
    const double scale = static_cast<double>(in_size) / out_size;
    // Shrinking widens the kernel by the scale so that every input sample counts; enlarging keeps
    // it at its natural width instead of narrowing it.
    const double filterscale = std::max(1.0, scale);
    const double support = 3.0 * filterscale;
    // Upper bound on a window's length, used as the row stride: at scale 4 the support is 12 and
    // taps is 25.
    t->taps = static_cast<int>(std::ceil(support)) * 2 + 1;
    const auto outs = static_cast<std::size_t>(out_size);
    const auto taps = static_cast<std::size_t>(t->taps);
    t->first.resize(outs);
    t->count.resize(outs);
    t->weights.assign(outs * taps, 0.0f);
    // One entry more than the weights, so that each row starts with 0 and a difference of two
    // entries sums any stretch of the window.
    t->cumulative.assign(outs * (taps + 1), 0.0f);
    std::vector<double> w(taps);
    for (std::size_t o = 0; o < outs; ++o) {
        // Centre of the output pixel in input coordinates. At scale 4, output 5 has its centre at
        // 22 and its window is [10, 34), while output 0 has its centre at 2 and is cut to [0, 14).
        const double center = (static_cast<double>(o) + 0.5) * scale;
        int lo = static_cast<int>(center - support + 0.5);
        int hi = static_cast<int>(center + support + 0.5);
        lo = std::max(lo, 0);
        hi = std::min(hi, in_size);
        // Keeps n within the rows of w, weights and cumulative, and at zero when clamping leaves
        // an empty window.
        const int n = std::max(0, std::min(hi - lo, t->taps));
        const auto un = static_cast<std::size_t>(n);
        double sum = 0;
        for (std::size_t i = 0; i < un; ++i) {
            w[i] = lanczos3((static_cast<double>(i) + lo - center + 0.5) / filterscale);
            sum += w[i];
        }
        t->first[o] = lo;
        t->count[o] = n;
        float* dst = &t->weights[o * taps];
        float* cum = &t->cumulative[o * (taps + 1)];
        double run = 0;
        for (std::size_t i = 0; i < un; ++i) {
            // Dividing by the sum makes windows cut off at an edge weigh as much as full ones, so
            // solid coverage stays 1 up to the border.
            const double v = sum != 0 ? w[i] / sum : 0.0;
            dst[i] = static_cast<float>(v);
            run += v;
            cum[i + 1] = static_cast<float>(run);
        }
        for (std::size_t i = un; i < taps; ++i) cum[i + 1] = static_cast<float>(run);
    }
    return t;
}

}  // namespace

namespace {
struct SizeHash {
    std::size_t operator()(const std::pair<int, int>& k) const {
        // The input size goes into the high half, so swapped sizes such as (96, 24) and (24, 96)
        // do not combine to the same number.
        return std::hash<long long>{}((static_cast<long long>(k.first) << 32) ^ k.second);
    }
};
}  // namespace

std::shared_ptr<const LanczosTable> lanczos_table(int in_size, int out_size) {
    // A table of a 500-pixel axis takes about 100 KiB; 8 MiB hold every size on screen.
    static LruCache<std::pair<int, int>, std::shared_ptr<const LanczosTable>, SizeHash> tables(
        8u << 20);
    const std::pair<int, int> key{in_size, out_size};
    // Returns a copy of the shared pointer, since the cache's own slot can disappear at a later
    // put.
    if (const auto* hit = tables.get(key)) return *hit;
    std::shared_ptr<const LanczosTable> t = make_table(in_size, out_size);
    // Cost in bytes of the four arrays: 96 to 24 samples has 600 weights, 624 running sums and 48
    // ints, 5088 bytes with 4-byte elements.
    const std::size_t bytes = sizeof(float) * (t->weights.size() + t->cumulative.size()) +
                              sizeof(int) * (t->first.size() + t->count.size());
    return tables.put(key, t, bytes);
}

void lanczos_rows_from_mask(const SpanMask& mask, const LanczosTable& t, float* out) {
    const int W = t.out_size;
    const auto row_len = static_cast<std::size_t>(W);
    const auto stride = static_cast<std::size_t>(t.taps) + 1;
    // The scan below steps an output index down and up, so it stays signed.
    const int* const first = t.first.data();
    const int* const count = t.count.data();
    for (int y = 0; y < mask.height(); ++y) {
        float* row = out + static_cast<std::size_t>(y) * row_len;
        std::fill(row, row + W, 0.0f);
        for (const Span* s = mask.row_begin(y); s != mask.row_end(y); ++s) {
            // Outputs whose window meets [x0, x1): windows start in order, so scan from the
            // first window that can reach x0.
            int o = std::clamp((s->x0 - t.taps) * W / t.in_size - 1, 0, W - 1);
            while (o > 0 && first[o] + count[o] > s->x0) --o;
            // Windows start in ascending order, so the first one that starts at or after x1 ends
            // the scan.
            for (; o < W && first[o] < s->x1; ++o) {
                const int f = first[o];
                const int n = count[o];
                if (f + n <= s->x0) continue;
                const float* cum = &t.cumulative[static_cast<std::size_t>(o) * stride];
                // The run in window coordinates, cut to the window: for a window [10, 34) and a
                // run [12, 20), a = 2 and b = 10, which sums weights 2 to 9.
                const int a = std::clamp(s->x0 - f, 0, n);
                const int b = std::clamp(s->x1 - f, 0, n);
                // Adds up because several runs can meet one window; runs that overlapped would
                // count their shared samples twice.
                row[o] += cum[b] - cum[a];
            }
        }
    }
}

// in and out must be separate buffers, as later outputs still read samples at positions already
// written.
void lanczos_row(const float* in, const LanczosTable& t, float* out) {
    const auto taps = static_cast<std::size_t>(t.taps);
    for (std::size_t o = 0; o < t.first.size(); ++o) {
        const float* w = &t.weights[o * taps];
        const float* src = in + t.first[o];
        float acc = 0;
        for (int i = 0; i < t.count[o]; ++i) acc += w[i] * src[i];
        out[o] = acc;
    }
}

namespace {
// dst[x] += w * src[x]; the two rows never overlap, which lets the compiler vectorise.
void axpy(float* __restrict dst, const float* __restrict src, float w, int n) {
    for (int x = 0; x < n; ++x) dst[x] += w * src[x];
}
}  // namespace

// Builds each output row as a weighted sum of whole input rows instead of walking down columns,
// which keeps memory access sequential. in and out must not overlap, because axpy relies on it.
void lanczos_columns(const float* in, int width, const LanczosTable& t, float* out) {
    const auto row_len = static_cast<std::size_t>(width);
    const auto taps = static_cast<std::size_t>(t.taps);
    for (std::size_t o = 0; o < t.first.size(); ++o) {
        float* dst = out + o * row_len;
        std::fill(dst, dst + width, 0.0f);
        const float* w = &t.weights[o * taps];
        const float* src = in + static_cast<std::size_t>(t.first[o]) * row_len;
        for (int i = 0; i < t.count[o]; ++i) axpy(dst, src + i * width, w[i], width);
    }
}

}  // namespace velmora::kit
