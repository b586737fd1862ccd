// BLKPG updates of a disk's partitions, from its table and the kernel's sysfs view.
#include "platform/linux/kernel_partitions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "os/block_device.h"
#include "os/os_device.h"

#ifdef __linux__
#include <linux/blkpg.h>
#include <sys/ioctl.h>
#endif

namespace velmora {
namespace {

// Brings the kernel's partitions of a disk in line with the table written on it.
// update_kernel_partitions reads that table, kernel_partitions reads what sysfs shows,
// partition_changes compares the two, and each difference becomes one BLKPG call. Starts and sizes
// are bytes on both sides, which is what makes the spans comparable. Deletions are sent before
// additions because a moved partition is in both lists and its old entry must be gone before its
// number can be added again.
bool read_number(const std::filesystem::path& file, std::uint64_t& out) {
    std::ifstream in(file);
    return static_cast<bool>(in >> out);
}

bool contains(const std::vector<PartitionSpan>& list, const PartitionSpan& p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

#ifdef __linux__
// One BLKPG call; errno on failure, 0 on success.
int blkpg(int fd, int op, const PartitionSpan& p) {
    blkpg_partition part{};
    part.start = static_cast<long long>(p.start);
    part.length = static_cast<long long>(p.size);
    part.pno = p.number;
    blkpg_ioctl_arg arg{};
    arg.op = op;
    arg.datalen = sizeof(part);
    arg.data = &part;
    return ::ioctl(fd, BLKPG, &arg) == 0 ? 0 : errno;
}
#endif

}  // namespace

std::vector<PartitionSpan> kernel_partitions(const std::string& sysfs_disk) {
    std::vector<PartitionSpan> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(sysfs_disk, ec)) {
        std::uint64_t number = 0;
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        const auto& dir = entry.path();
        // A partition's folder has all three files. The disk's other entries, such as "queue",
        // fail the first read and are skipped.
        if (!read_number(dir / "partition", number) || !read_number(dir / "start", start) ||
            !read_number(dir / "size", size))
            continue;
        // sysfs counts 512-byte units whatever the disk's sector size.
        out.push_back(PartitionSpan{static_cast<int>(number), start * 512, size * 512});
    }
    // Directory order is unspecified; sorting by number gives the later calls and log lines a
    // fixed order.
    std::sort(out.begin(), out.end(),
              [](const PartitionSpan& a, const PartitionSpan& b) { return a.number < b.number; });
    return out;
}

PartitionChanges partition_changes(const std::vector<PartitionSpan>& now,
                                   const std::vector<PartitionSpan>& wanted) {
    PartitionChanges c;
    // Spans are compared whole, not by number. If partition 2 keeps its number but gets a new
    // start, the old span equals nothing in `wanted` and goes to `remove`, and the new one goes to
    // `add`. An unchanged partition is in neither list and is left alone.
    for (const PartitionSpan& p : now)
        if (!contains(wanted, p)) c.remove.push_back(p);
    for (const PartitionSpan& p : wanted)
        if (!contains(now, p)) c.add.push_back(p);
    return c;
}

bool update_kernel_partitions(const std::string& disk_path, const std::string& sysfs_disk,
                              const LogCallback& log) {
#ifdef __linux__
    // Opening the disk and reading its table can throw; the handler below turns that into one log
    // line and false.
    try {
        // With the disk's own sector size: a 4096-byte disk's GPT sits at
        // byte 4096, and its LBAs count 4096-byte sectors.
        DevicePtr disk = open_block_device(disk_path, DeviceOptions{});
        const std::vector<PartitionSpan> wanted = read_partition_layout(*disk);
        const PartitionChanges changes = partition_changes(kernel_partitions(sysfs_disk), wanted);
        // The cast relies on open_block_device returning a BlockDevice. `disk` still owns the
        // descriptor, so the calls must be made before it is closed.
        const int fd = static_cast<BlockDevice&>(*disk).file().native_handle();
        bool ok = true;
        auto call = [&](int op, const PartitionSpan& p, const char* what) {
            const int err = blkpg(fd, op, p);
            if (err == 0) return;
            // A refused call is noted and the loops go on, so one partition in use does not keep
            // the others from being updated.
            ok = false;
            if (log)
                log("⚠ Der Kernel hat Partition " + std::to_string(p.number) + " von " + disk_path +
                    " nicht " + what + ": " + std::strerror(err) +
                    " — sie erscheint nach erneutem Anschließen oder einem Neustart.");
        };
        for (const PartitionSpan& p : changes.remove) call(BLKPG_DEL_PARTITION, p, "entfernt");
        for (const PartitionSpan& p : changes.add) call(BLKPG_ADD_PARTITION, p, "übernommen");
        disk->close();
        return ok;
    } catch (const std::exception& e) {
        if (log)
            log(std::string("⚠ Neue Partitionstabelle von ") + disk_path +
                " konnte dem Kernel nicht mitgeteilt werden: " + e.what());
        return false;
    }
#else
    (void)disk_path;
    (void)sysfs_disk;
    (void)log;
    return false;
#endif
}

}  // namespace velmora
