// The loop that puts a volume bitmap together from the pieces the file
// system hands out: it answers a buffer too small for the whole volume with
// ERROR_MORE_DATA and a start rounded down to its own boundary.
#include "os/volume_bitmap.h"

#include <algorithm>

namespace velmora {

std::optional<VolumeBitmap> collect_volume_bitmap(
    const std::function<BitmapPiece(std::uint64_t start)>& piece) {
    VolumeBitmap bm;
    bool first = true;
    std::uint64_t next = 0;  // always a multiple of 8: the pieces are copied bytewise
    for (;;) {
        const BitmapPiece p = piece(next);
        if (p.status == BitmapPiece::Status::failed) return std::nullopt;
        // Rounded down, never up; and only to a byte boundary of the map.
        if (p.starting_lcn > next || p.starting_lcn % 8 != 0) return std::nullopt;
        const std::uint64_t end = p.starting_lcn + p.bitmap_size;
        if (first) {
            bm.clusters = end;
            bm.bits.assign(static_cast<std::size_t>((end + 7) / 8), 0);
            first = false;
        } else if (end != bm.clusters) {
            return std::nullopt;
        }
        const std::uint64_t covered =
            std::min<std::uint64_t>(std::uint64_t{p.bytes.size()} * 8, p.bitmap_size);
        const auto from = static_cast<std::size_t>(p.starting_lcn / 8);
        const auto n = static_cast<std::size_t>((covered + 7) / 8);
        std::copy_n(p.bytes.begin(), n, bm.bits.begin() + static_cast<std::ptrdiff_t>(from));
        const std::uint64_t reached = p.starting_lcn + covered;
        if (reached >= bm.clusters) break;
        // A complete answer that stops short, or one that adds nothing, would loop forever.
        if (p.status == BitmapPiece::Status::complete || reached <= next) return std::nullopt;
        next = reached / 8 * 8;
    }
    // Bits past the last cluster are no clusters.
    if (bm.clusters % 8 != 0 && !bm.bits.empty())
        bm.bits.back() &= static_cast<unsigned char>((1u << (bm.clusters % 8)) - 1);
    return bm;
}

}  // namespace velmora

#ifndef _WIN32
namespace velmora {

// Linux reads the file systems' own metadata instead (filesystems/).
std::optional<VolumeBitmap> read_volume_bitmap(BlockFile&) {
    return std::nullopt;
}

}  // namespace velmora
#endif
