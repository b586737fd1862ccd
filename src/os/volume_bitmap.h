// VolumeBitmap: which clusters of a mounted volume its file system has in
// use, as Windows reports it (FSCTL_GET_VOLUME_BITMAP), and the loop that
// collects the report in pieces. The loop is plain code over a callable, so
// its handling of partial answers is tested everywhere; only the call itself
// is Win32.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "os/block_file.h"
#include "os/io_control.h"

namespace velmora {

struct VolumeBitmap {
    std::uint64_t clusters = 0;       // clusters of the volume, LCN 0 … clusters − 1
    std::vector<unsigned char> bits;  // bit n % 8 of byte n / 8 set: LCN n in use
    bool dirty = false;               // the file system asks for a check (FSCTL_IS_VOLUME_DIRTY)

    bool in_use(std::uint64_t lcn) const { return ((bits[lcn / 8] >> (lcn % 8)) & 1) != 0; }
};

// One answer to "the bitmap from LCN `start` on".
struct BitmapPiece {
    enum class Status { complete, more_data, failed };
    Status status = Status::failed;
    std::uint64_t starting_lcn = 0;    // where the answer starts (rounded down from the question)
    std::uint64_t bitmap_size = 0;     // clusters from starting_lcn to the volume's end
    std::vector<unsigned char> bytes;  // the bitmap bytes the buffer held
};

// Asks `piece` from LCN 0 on, each time from where the last answer ended,
// until the volume's last cluster is covered. Nothing when an answer fails,
// makes no progress, starts elsewhere than asked, or tells another volume
// length than the first (the volume changed under the loop).
std::optional<VolumeBitmap> collect_volume_bitmap(
    const std::function<BitmapPiece(std::uint64_t start)>& piece);

#ifdef _WIN32
// FSCTL_GET_VOLUME_BITMAP through `ioctl` with an output buffer of
// `buffer_bytes`, ERROR_MORE_DATA answered by asking on; then
// FSCTL_IS_VOLUME_DIRTY. Nothing when the bitmap cannot be had.
std::optional<VolumeBitmap> query_volume_bitmap(const IoControl& ioctl,
                                                unsigned long buffer_bytes = 1u << 20);
#endif

// The bitmap of the volume `file` is open on (a volume or shadow-copy
// handle on Windows). Nothing off Windows, for a disk or a file, or when the
// file system does not answer.
std::optional<VolumeBitmap> read_volume_bitmap(BlockFile& file);

}  // namespace velmora
