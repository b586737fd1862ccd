// The ranges a discard (TRIM) sends: each shrunk to whole sectors of the
// device, so no sector that still holds data beside a gap is handed back,
// and put into batches of a bounded count for one request each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/byte_range.h"

namespace velmora {

// Each range cut inward to multiples of `sector`; ranges holding no whole
// sector are dropped. Order kept.
std::vector<ByteRange> whole_sectors_inside(const std::vector<ByteRange>& ranges,
                                            std::uint32_t sector);

// `ranges` in order, at most `per_batch` (≥ 1) in each batch.
std::vector<std::vector<ByteRange>> in_batches(const std::vector<ByteRange>& ranges,
                                               std::size_t per_batch);

}  // namespace velmora
