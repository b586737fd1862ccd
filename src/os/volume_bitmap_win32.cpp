// FSCTL_GET_VOLUME_BITMAP and FSCTL_IS_VOLUME_DIRTY on a volume or shadow-copy
// handle. The answer is the mounted file system's own view of its clusters,
// taken on the very handle the copy reads, so a snapshot's map is the
// snapshot's.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>

#include "os/volume_bitmap.h"

namespace velmora {

namespace {

// The fixed part of VOLUME_BITMAP_BUFFER in front of its bytes.
constexpr std::size_t BITMAP_HEADER = offsetof(VOLUME_BITMAP_BUFFER, Buffer);

BitmapPiece ask(const IoControl& ioctl, std::vector<unsigned char>& out, std::uint64_t start) {
    STARTING_LCN_INPUT_BUFFER in{};
    in.StartingLcn.QuadPart = static_cast<LONGLONG>(start);
    unsigned long got = 0;
    unsigned long error = 0;
    BitmapPiece p;
    const bool ok = ioctl(FSCTL_GET_VOLUME_BITMAP, &in, sizeof in, out.data(),
                          static_cast<unsigned long>(out.size()), &got, &error);
    if (!ok && error != ERROR_MORE_DATA) return p;
    if (got < BITMAP_HEADER || got > out.size()) return p;
    VOLUME_BITMAP_BUFFER head{};
    std::memcpy(&head, out.data(), BITMAP_HEADER);
    if (head.StartingLcn.QuadPart < 0 || head.BitmapSize.QuadPart < 0) return p;
    p.status = ok ? BitmapPiece::Status::complete : BitmapPiece::Status::more_data;
    p.starting_lcn = static_cast<std::uint64_t>(head.StartingLcn.QuadPart);
    p.bitmap_size = static_cast<std::uint64_t>(head.BitmapSize.QuadPart);
    p.bytes.assign(out.begin() + BITMAP_HEADER, out.begin() + got);
    return p;
}

}  // namespace

std::optional<VolumeBitmap> query_volume_bitmap(const IoControl& ioctl,
                                                unsigned long buffer_bytes) {
    std::vector<unsigned char> out(BITMAP_HEADER + buffer_bytes);
    std::optional<VolumeBitmap> bm =
        collect_volume_bitmap([&](std::uint64_t start) { return ask(ioctl, out, start); });
    if (!bm) return bm;
    ULONG flags = 0;
    unsigned long got = 0;
    unsigned long error = 0;
    // A volume that cannot say whether it is dirty is taken as dirty: its map
    // would only be used if it is clean.
    if (!ioctl(FSCTL_IS_VOLUME_DIRTY, nullptr, 0, &flags, sizeof flags, &got, &error) ||
        got < sizeof flags)
        bm->dirty = true;
    else
        bm->dirty = (flags & VOLUME_IS_DIRTY) != 0;
    return bm;
}

std::optional<VolumeBitmap> read_volume_bitmap(BlockFile& file) {
    return query_volume_bitmap(device_io_control(file.native_handle()));
}

}  // namespace velmora
