// ByteRange: a byte range [offset, offset + length) of a device, shared by the
// engines (ranges a read-back skips) and the jobs (unreadable source areas).
#pragma once

#include <cstdint>

namespace velmora {

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

}  // namespace velmora
