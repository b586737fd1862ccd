// Storage of run-length rows for the hard-edged working images.
#include "ui/kit/span_mask.h"

#include <algorithm>

namespace velmora::kit {

// Builds the mask row by row: the constructor stores offset 0, append_row sorts, clips and merges
// one row's runs and then closes the row with the next offset, and covered searches a finished
// row.
SpanMask::SpanMask(int width, int height) : width_(width), height_(height) {
    offsets_.reserve(static_cast<std::size_t>(height) + 1);
    offsets_.push_back(0);
}

bool SpanMask::covered(int x, int y) const {
    if (y < 0 || y >= height_) return false;
    for (const Span* s = row_begin(y); s != row_end(y); ++s) {
        if (x >= s->x0 && x < s->x1) return true;
    }
    return false;
}

void SpanMask::append_row(std::vector<Span>& runs) {
    std::sort(runs.begin(), runs.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    bool open = false;
    Span cur;
    for (Span s : runs) {
        s.x0 = std::max(s.x0, 0);
        s.x1 = std::min(s.x1, width_);
        if (s.x0 >= s.x1) continue;
        // x1 is exclusive, so touching runs merge as well: [2, 5) and [5, 9) become [2, 9).
        if (open && s.x0 <= cur.x1) {
            cur.x1 = std::max(cur.x1, s.x1);
            continue;
        }
        if (open) spans_.push_back(cur);
        cur = s;
        open = true;
    }
    if (open) spans_.push_back(cur);
    offsets_.push_back(static_cast<std::uint32_t>(spans_.size()));
}

}  // namespace velmora::kit
