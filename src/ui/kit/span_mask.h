// Hard-edged shapes rasterised as horizontal pixel runs: the 4x working images of icons, rings
// and shadows are one colour (or two), so runs are all the later filtering steps need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::kit {

// Pixels [x0, x1) of one row, x0 < x1.
struct Span {
    int x0 = 0;
    int x1 = 0;
};

// A binary coverage mask of width x height pixels, stored as sorted, disjoint runs per row.
class SpanMask {
  public:
    SpanMask() = default;
    SpanMask(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Runs of row y (0 <= y < height()), sorted by x0, disjoint and not touching.
    const Span* row_begin(int y) const { return spans_.data() + offsets_[row(y)]; }
    const Span* row_end(int y) const { return spans_.data() + offsets_[row(y) + 1]; }
    bool row_empty(int y) const { return offsets_[row(y)] == offsets_[row(y) + 1]; }
    bool covered(int x, int y) const;

    // Rows are appended in order; `runs` may be unsorted and overlapping, and are clipped to
    // the mask's width.
    void append_row(std::vector<Span>& runs);

  private:
    static std::size_t row(int y) { return static_cast<std::size_t>(y); }

    int width_ = 0;
    int height_ = 0;
    std::vector<Span> spans_;
    std::vector<std::uint32_t> offsets_;  // height_ + 1 entries once complete
};

}  // namespace velmora::kit
