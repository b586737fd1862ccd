// Gaussian blur approximated by three passes of a box blur with a fractional radius chosen so
// that the passes together have the requested standard deviation (the extended box blur of
// Gwosdek et al.). Edges repeat their outermost sample.
#pragma once

#include <vector>

namespace velmora::kit {

struct BoxKernel {
    int radius = 0;    // whole part of the box radius
    float weight = 1;  // weight of each of the 2 * radius + 1 inner samples
    float edge = 0;    // weight of the two fractional samples just outside
};

// The box of each of `passes` passes for a Gaussian of standard deviation sigma.
BoxKernel box_kernel_for_sigma(double sigma, int passes = 3);

// Blurs n samples in place, `passes` times; scratch is resized as needed.
void box_blur_line(float* data, int n, const BoxKernel& k, int passes, std::vector<float>& scratch);

// Blurs a plane of `height` rows of `width` floats vertically in place, `passes` times.
void box_blur_columns(float* plane, int width, int height, const BoxKernel& k, int passes,
                      std::vector<float>& scratch);

}  // namespace velmora::kit
