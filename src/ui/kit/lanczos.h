// Lanczos-3 downscaling of single-channel float planes, separable, with the usual support of
// three lobes widened by the scale factor. Working images are one colour (or two), so their
// premultiplied channels are each colour times a coverage plane: filtering the coverage alone
// is the premultiplied filter.
#pragma once

#include <memory>
#include <vector>

#include "ui/kit/span_mask.h"

namespace velmora::kit {

// Filter weights from in_size samples to out_size samples along one axis.
struct LanczosTable {
    int in_size = 0;
    int out_size = 0;
    int taps = 0;                   // stride of `weights`
    std::vector<int> first;         // first input sample of each output
    std::vector<int> count;         // number of input samples of each output
    std::vector<float> weights;     // out_size * taps, normalised to sum 1
    std::vector<float> cumulative;  // out_size * (taps + 1): running sums of `weights`
};

// Cached per (in_size, out_size), least recently used first out: a live resize asks for a new
// width and height with every step. The table stays valid while the caller holds it.
std::shared_ptr<const LanczosTable> lanczos_table(int in_size, int out_size);

// Filters every row of a binary mask horizontally: out is mask.height() rows of
// table.out_size floats. Rows are independent, so runs are summed from the running weights.
void lanczos_rows_from_mask(const SpanMask& mask, const LanczosTable& table, float* out);

// Filters one row of floats: in has table.in_size samples, out table.out_size.
void lanczos_row(const float* in, const LanczosTable& table, float* out);

// Filters vertically: in is table.in_size rows of `width` floats, out table.out_size rows.
void lanczos_columns(const float* in, int width, const LanczosTable& table, float* out);

}  // namespace velmora::kit
