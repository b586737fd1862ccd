// Sector alignment and batching of the ranges a discard sends.
#include "os/trim_ranges.h"

#include <algorithm>

namespace velmora {

// Prepares byte ranges for discard requests: one function cuts ranges inward to whole sectors, the
// other slices a list into consecutive batches. Zero for the sector size or batch size counts as
// 1.
std::vector<ByteRange> whole_sectors_inside(const std::vector<ByteRange>& ranges,
                                            std::uint32_t sector) {
    const std::uint64_t s = std::max<std::uint32_t>(sector, 1);
    std::vector<ByteRange> out;
    for (const ByteRange& r : ranges) {
        if (r.length > UINT64_MAX - r.offset) continue;
        // Start rounds up, end rounds down: offset 1000, length 2000, sector 512 give 1024 to
        // 2560, so 1536 bytes remain.
        const std::uint64_t a = (r.offset + s - 1) / s * s;
        const std::uint64_t b = (r.offset + r.length) / s * s;
        if (a < b) out.push_back({a, b - a});
    }
    return out;
}

std::vector<std::vector<ByteRange>> in_batches(const std::vector<ByteRange>& ranges,
                                               std::size_t per_batch) {
    const std::size_t n = std::max<std::size_t>(per_batch, 1);
    std::vector<std::vector<ByteRange>> out;
    // Five ranges by two become 2, 2, 1; no ranges give no batches.
    for (std::size_t i = 0; i < ranges.size(); i += n)
        out.emplace_back(
            ranges.begin() + static_cast<std::ptrdiff_t>(i),
            ranges.begin() + static_cast<std::ptrdiff_t>(std::min(i + n, ranges.size())));
    return out;
}

}  // namespace velmora
