// The used blocks of ext2, ext3 and ext4, from the block bitmap as libext2fs
// reads it (it also knows the groups whose bitmap was never written). The
// library reads the partition through an I/O manager of our own over the
// open Device, so it sees exactly the bytes the clone reads.
#include <ext2fs/ext2fs.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "filesystems/fs_readers.h"
#include "filesystems/read_window.h"

namespace velmora {

namespace {

// The partition the I/O manager's open() hands out; set only for the
// duration of one ext2fs_open2 on this thread.
thread_local const PartitionArea* opening = nullptr;

struct Channel {
    const PartitionArea* part = nullptr;
    // The library reads each group's bitmap block by itself.
    ReadWindow window;
};

errcode_t dev_open(const char* name, int flags, io_channel* out);

errcode_t dev_close(io_channel ch) {
    if (--ch->refcount > 0) return 0;
    delete static_cast<Channel*>(ch->private_data);
    std::free(ch->name);
    std::free(ch);
    return 0;
}

errcode_t dev_set_blksize(io_channel ch, int blksize) {
    ch->block_size = blksize;
    return 0;
}

errcode_t dev_read64(io_channel ch, unsigned long long block, int count, void* data) {
    auto* c = static_cast<Channel*>(ch->private_data);
    // A negative count is a length in bytes.
    const auto bs = static_cast<std::uint64_t>(ch->block_size);
    const std::uint64_t size = count < 0
                                   ? static_cast<std::uint64_t>(-static_cast<long long>(count))
                                   : static_cast<std::uint64_t>(count) * bs;
    const std::uint64_t at = std::uint64_t{block} * bs;
    if (at + size > c->part->length) return EXT2_ET_SHORT_READ;
    try {
        c->window.read(at, data, static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        return EXT2_ET_SHORT_READ;
    }
    return 0;
}

errcode_t dev_read(io_channel ch, unsigned long block, int count, void* data) {
    return dev_read64(ch, block, count, data);
}

errcode_t dev_write(io_channel, unsigned long, int, const void*) {
    return EXT2_ET_RO_FILSYS;
}

errcode_t dev_write64(io_channel, unsigned long long, int, const void*) {
    return EXT2_ET_RO_FILSYS;
}

errcode_t dev_flush(io_channel) {
    return 0;
}

struct struct_io_manager device_manager = [] {
    struct struct_io_manager m;
    std::memset(&m, 0, sizeof m);
    m.magic = EXT2_ET_MAGIC_IO_MANAGER;
    m.name = "Velmora device";
    m.open = dev_open;
    m.close = dev_close;
    m.set_blksize = dev_set_blksize;
    m.read_blk = dev_read;
    m.write_blk = dev_write;
    m.flush = dev_flush;
    m.read_blk64 = dev_read64;
    m.write_blk64 = dev_write64;
    return m;
}();

errcode_t dev_open(const char* name, int flags, io_channel* out) {
    if (!opening || (flags & IO_FLAG_RW)) return EXT2_ET_BAD_DEVICE_NAME;
    auto* ch = static_cast<io_channel>(std::calloc(1, sizeof(struct struct_io_channel)));
    if (!ch) return EXT2_ET_NO_MEMORY;
    ch->magic = EXT2_ET_MAGIC_IO_CHANNEL;
    ch->manager = &device_manager;
    ch->name = strdup(name);
    ch->block_size = 1024;
    ch->refcount = 1;
    ch->private_data =
        new Channel{opening, ReadWindow(opening->dev, opening->offset, opening->length)};
    *out = ch;
    return 0;
}

UsedMapResult fail(const std::string& why) {
    UsedMapResult r;
    r.reason = "ext-Dateisystem " + why;
    return r;
}

}  // namespace

UsedMapResult read_ext_map(const PartitionArea& part) {
    ext2_filsys fs = nullptr;
    opening = &part;
    const errcode_t err =
        ext2fs_open2("velmora", nullptr, EXT2_FLAG_64BITS, 0, 0, &device_manager, &fs);
    opening = nullptr;
    if (err) return fail(std::string("nicht lesbar: ") + error_message(err));
    struct Closer {
        ext2_filsys fs;
        ~Closer() { ext2fs_close_free(&fs); }
    } closer{fs};

    ext2_super_block* sb = fs->super;  // the library's macros take it non-const
    // A journal still to be replayed may hold blocks the bitmap does not yet
    // count as used; an error state means the bitmap may be wrong.
    if (ext2fs_has_feature_journal_needs_recovery(sb))
        return fail("nicht sauber ausgehängt (Journal nicht abgeschlossen)");
    if (sb->s_state & EXT2_ERROR_FS) return fail("mit Fehlern markiert");
    if (!(sb->s_state & EXT2_VALID_FS)) return fail("nicht sauber ausgehängt");
    const std::uint64_t bs = fs->blocksize;
    const blk64_t blocks = ext2fs_blocks_count(sb);
    if (blocks * bs > part.length) return fail("größer als die Partition");
    if (const errcode_t e = ext2fs_read_block_bitmap(fs))
        return fail(std::string("Blockbelegung nicht lesbar: ") + error_message(e));

    UsedMapResult r;
    r.map.emplace();
    r.map->fs = ext2fs_has_feature_extents(sb)   ? "ext4"
                : ext2fs_has_feature_journal(sb) ? "ext3"
                                                 : "ext2";
    std::vector<ByteRange>& used = r.map->used;
    // Blocks in front of the first data block (the boot block with 1 KiB
    // blocks) are counted by no bitmap.
    const blk64_t first = sb->s_first_data_block;
    if (first > 0) used.push_back({0, first * bs});
    blk64_t at = first;
    const blk64_t last = blocks - 1;
    while (at <= last) {
        blk64_t start = 0;
        if (ext2fs_find_first_set_block_bitmap2(fs->block_map, at, last, &start) != 0) break;
        blk64_t end = 0;  // first free block after start
        if (ext2fs_find_first_zero_block_bitmap2(fs->block_map, start, last, &end) != 0)
            end = last + 1;
        used.push_back({start * bs, (end - start) * bs});
        at = end;
    }
    const std::uint64_t fs_end = blocks * bs;
    if (fs_end < part.length) used.push_back({fs_end, part.length - fs_end});
    return r;
}

}  // namespace velmora
