// Linux block-device opens: O_DIRECT, O_EXCL for targets, alignment checks.
#include "platform/linux/linux_device_open.h"

#ifdef __linux__

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "engines/aligned_buffer.h"
#include "os/block_device.h"
#include "os/os_error.h"

namespace velmora {
namespace {

// Closes a descriptor unless it was handed on.
struct FdGuard {
    // -1 means there is nothing to close: the open failed or the descriptor was handed on.
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// The buffer alignment that direct I/O on this device needs. `fallback` is returned when the
// headers do not know the query, the call fails, or the kernel leaves the field out or reports 0.
std::uint32_t dio_memory_alignment(int fd, std::uint32_t fallback) {
#if defined(STATX_DIOALIGN)
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &stx) == 0 &&
        (stx.stx_mask & STATX_DIOALIGN) != 0 && stx.stx_dio_mem_align > 0)
        return stx.stx_dio_mem_align;
#else
    (void)fd;
#endif
    return fallback;
}

}  // namespace

DevicePtr open_linux_block_device(const std::string& path, LinuxOpen how) {
    int flags = O_CLOEXEC | O_DIRECT;
    // Both read modes open alike, without O_EXCL, so the verification can read while the target is
    // held. On a block device Linux answers O_EXCL with EBUSY when it is mounted or otherwise
    // claimed.
    flags |= how == LinuxOpen::write_exclusive ? (O_RDWR | O_EXCL) : O_RDONLY;
    FdGuard fd{::open(path.c_str(), flags)};
    if (fd.fd < 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        if (err == EBUSY)
            throw OsError(err,
                          path +
                              " wird gerade verwendet (eingehängt, als Swap aktiv oder von "
                              "einem anderen Programm exklusiv geöffnet) — Abbruch, nichts "
                              "wurde geschrieben.",
                          false);
        throw OsError::from_errno(err, "Kann " + path + " nicht öffnen");
    }
    struct stat st {};
    // Checks the opened descriptor, not the path, so the answer is about the very object that
    // would be written.
    if (::fstat(fd.fd, &st) != 0 || !S_ISBLK(st.st_mode))
        throw OsError(ENOTBLK, path + " ist kein Blockgerät — Abbruch.", false);
    int logical = 0;
    if (::ioctl(fd.fd, BLKSSZGET, &logical) != 0 || logical <= 0)
        throw OsError::from_errno(errno, "Sektorgröße von " + path + " unbekannt");
    const auto sector = static_cast<std::uint32_t>(logical);
    const std::uint32_t mem_align = dio_memory_alignment(fd.fd, sector);
    // Checked at opening, so the job stops here and not at its first transfer.
    if (mem_align > AlignedBuffer::ALIGNMENT)
        throw OsError(EINVAL,
                      path + " verlangt Puffer an " + std::to_string(mem_align) +
                          "-Byte-Grenzen ausgerichtet — das wird nicht unterstützt.",
                      false);
    // From here on `file` owns the descriptor. Each throw above leaves it with the guard, which
    // closes it.
    BlockFile file = BlockFile::adopt(fd.release(), path);
    return std::make_unique<BlockDevice>(std::move(file), sector, true, true);
}

}  // namespace velmora

#endif
