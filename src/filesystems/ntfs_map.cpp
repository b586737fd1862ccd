// The used clusters of NTFS, from its $Bitmap as libntfs-3g reads it. The
// library reads the partition through device operations of our own over the
// open Device, read-only. A volume Windows did not shut down cleanly (dirty,
// hibernated, fast start-up) may have clusters in use that $Bitmap does not
// show yet: it gets no map.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/volume.h>
}
// The library's headers define these as macros.
#undef min
#undef max

#include "filesystems/fs_readers.h"

namespace velmora {

namespace {

struct Cursor {
    const PartitionArea* part = nullptr;
    s64 pos = 0;
};

Cursor* cursor(struct ntfs_device* dev) {
    return static_cast<Cursor*>(dev->d_private);
}

int op_open(struct ntfs_device* dev, int flags) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EROFS;
        return -1;
    }
// The library's flag macros mix signed and unsigned bit numbers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
    NDevSetOpen(dev);
    NDevSetReadOnly(dev);
    return 0;
}

int op_close(struct ntfs_device* dev) {
    NDevClearOpen(dev);
    return 0;
}
#pragma GCC diagnostic pop

s64 op_pread(struct ntfs_device* dev, void* buf, s64 count, s64 offset) {
    const PartitionArea& p = *cursor(dev)->part;
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    const auto len = static_cast<s64>(p.length);
    if (offset >= len) return 0;
    if (count > len - offset) count = len - offset;
    try {
        read_exact(p.dev, p.offset + static_cast<std::uint64_t>(offset), buf,
                   static_cast<std::size_t>(count));
    } catch (const std::exception&) {
        errno = EIO;
        return -1;
    }
    return count;
}

s64 op_seek(struct ntfs_device* dev, s64 offset, int whence) {
    Cursor* c = cursor(dev);
    const auto len = static_cast<s64>(c->part->length);
    s64 to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? c->pos + offset : len + offset;
    if (to < 0) {
        errno = EINVAL;
        return -1;
    }
    c->pos = to;
    return to;
}

s64 op_read(struct ntfs_device* dev, void* buf, s64 count) {
    Cursor* c = cursor(dev);
    const s64 n = op_pread(dev, buf, count, c->pos);
    if (n > 0) c->pos += n;
    return n;
}

s64 op_write(struct ntfs_device*, const void*, s64) {
    errno = EROFS;
    return -1;
}

s64 op_pwrite(struct ntfs_device*, const void*, s64, s64) {
    errno = EROFS;
    return -1;
}

int op_sync(struct ntfs_device*) {
    return 0;
}

int op_stat(struct ntfs_device* dev, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG;
    st->st_size = static_cast<off_t>(cursor(dev)->part->length);
    return 0;
}

int op_ioctl(struct ntfs_device*, unsigned long, void*) {
    errno = ENOTTY;
    return -1;
}

struct ntfs_device_operations device_ops = {
    op_open, op_close, op_seek, op_read, op_write, op_pread, op_pwrite, op_sync, op_stat, op_ioctl,
};

UsedMapResult fail(const std::string& why) {
    UsedMapResult r;
    r.reason = "NTFS " + why;
    return r;
}

}  // namespace

UsedMapResult read_ntfs_map(const PartitionArea& part) {
    // The library would write its complaints to stderr; the reason goes to the log instead.
    ntfs_log_set_handler(ntfs_log_handler_null);
    Cursor cur{&part, 0};
    struct ntfs_device* dev = ntfs_device_alloc("velmora", 0, &device_ops, &cur);
    if (!dev) return fail("nicht lesbar (kein Speicher)");
    ntfs_volume* vol = ntfs_device_mount(dev, NTFS_MNT_RDONLY);
    if (!vol) {
        const int e = errno;
        ntfs_device_free(dev);
        return fail(std::string("nicht lesbar: ") + std::strerror(e));
    }
    struct Unmount {
        ntfs_volume* vol;
        ~Unmount() { ntfs_umount(vol, FALSE); }  // frees dev too
    } unmount{vol};

    if (vol->flags & VOLUME_IS_DIRTY) return fail("als „dirty“ markiert (nicht sauber beendet)");
    if (ntfs_volume_check_hiberfile(vol, 0) != 0)
        return fail("im Ruhezustand oder mit Schnellstart beendet");

    const std::uint64_t cs = vol->cluster_size;
    const auto clusters = static_cast<std::uint64_t>(vol->nr_clusters);
    if (clusters * cs > part.length) return fail("größer als die Partition");
    std::vector<unsigned char> bitmap((clusters + 7) / 8);
    const s64 got =
        ntfs_attr_pread(vol->lcnbmp_na, 0, static_cast<s64>(bitmap.size()), bitmap.data());
    if (got != static_cast<s64>(bitmap.size())) return fail("$Bitmap nicht lesbar");

    UsedMapResult r;
    r.map.emplace();
    r.map->fs = "NTFS";
    std::vector<ByteRange>& used = r.map->used;
    for (std::uint64_t n = 0; n < clusters; ++n) {
        if (!(bitmap[n / 8] & (1u << (n % 8)))) continue;
        const std::uint64_t at = n * cs;
        if (!used.empty() && used.back().offset + used.back().length == at)
            used.back().length += cs;
        else
            used.push_back({at, cs});
    }
    // Behind the last cluster: the backup boot sector, always copied.
    const std::uint64_t fs_end = clusters * cs;
    if (fs_end < part.length) used.push_back({fs_end, part.length - fs_end});
    return r;
}

}  // namespace velmora
