// POSIX side of BlockFile: pread/pwrite/fsync on a plain descriptor.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <cerrno>
#include <climits>
#include <utility>

#include "os/block_file.h"
#include "os/os_error.h"

namespace velmora {

namespace {

// Linux moves at most this much in one call; asking for more only returns short.
constexpr std::size_t MAX_IO = 0x7ffff000;

std::string at(const std::string& path, std::uint64_t offset) {
    return path + " bei Byte " + std::to_string(offset);
}

}  // namespace

BlockFile BlockFile::open(const std::string& path, Access access, bool direct) {
    int flags = (access == Access::read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
#ifdef O_DIRECT
    if (direct) flags |= O_DIRECT;
#else
    if (direct) throw OsError::from_errno(EINVAL, "Direktzugriff auf " + path + " nicht möglich");
#endif
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw OsError::from_errno(errno, "Kann " + path + " nicht öffnen");
    return BlockFile(fd, path);
}

BlockFile::~BlockFile() {
    if (handle_ >= 0) ::close(handle_);
}

BlockFile::BlockFile(BlockFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

BlockFile& BlockFile::operator=(BlockFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool BlockFile::is_open() const {
    return handle_ >= 0;
}

std::size_t BlockFile::read_at(std::uint64_t offset, void* buf, std::size_t size) {
    if (size > MAX_IO) size = MAX_IO;
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        throw OsError::from_errno(EINVAL, "Lesefehler auf " + at(path_, offset));
    ssize_t n;
    do {
        n = ::pread(handle_, buf, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw OsError::from_errno(errno, "Lesefehler auf " + at(path_, offset));
    return static_cast<std::size_t>(n);
}

void BlockFile::write_all_at(std::uint64_t offset, const void* buf, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(buf);
    while (size > 0) {
        if (offset > static_cast<std::uint64_t>(LLONG_MAX))
            throw OsError::from_errno(EINVAL, "Schreibfehler auf " + at(path_, offset));
        ssize_t n = ::pwrite(handle_, p, size > MAX_IO ? MAX_IO : size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw OsError::from_errno(errno, "Schreibfehler auf " + at(path_, offset));
        // A device that accepts nothing is full; without this the loop never ends.
        if (n == 0) throw OsError::from_errno(ENOSPC, "Schreibfehler auf " + at(path_, offset));
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

void BlockFile::sync() {
    int rc;
    do {
        rc = ::fsync(handle_);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) throw OsError::from_errno(errno, "Kann " + path_ + " nicht synchronisieren");
}

void BlockFile::update_properties() {}

std::uint64_t BlockFile::size() {
    // lseek to the end works for regular files and block devices alike.
    off_t end = ::lseek(handle_, 0, SEEK_END);
    if (end < 0) throw OsError::from_errno(errno, "Kann die Größe von " + path_ + " nicht lesen");
    return static_cast<std::uint64_t>(end);
}

void BlockFile::close() {
    if (handle_ < 0) return;
    int fd = std::exchange(handle_, -1);
    // Linux releases the descriptor even when close fails, so never retry.
    if (::close(fd) < 0 && errno != EINTR)
        throw OsError::from_errno(errno, "Kann " + path_ + " nicht schließen");
}

bool BlockFile::discard(const std::vector<ByteRange>& ranges) {
#ifdef BLKDISCARD
    struct stat st {};
    if (::fstat(handle_, &st) != 0 || !S_ISBLK(st.st_mode)) return false;
#ifdef BLKROTATIONAL
    // Only an SSD is told. A disk with heads has nothing to gain, and one
    // that still takes the call (a thin or file-backed device, which reports
    // itself rotational) spends the time of freeing that space right in the
    // copy: a loop device over a file took 0.14-0.9 s per 1.9 GB.
    unsigned short rotational = 0;
    if (::ioctl(handle_, BLKROTATIONAL, &rotational) == 0 && rotational != 0) return false;
#endif
    for (const ByteRange& r : ranges) {
        std::uint64_t range[2] = {r.offset, r.length};
        if (::ioctl(handle_, BLKDISCARD, &range) == 0) continue;
        // A device without discard says so on the first range, before any change.
        if (errno == EOPNOTSUPP || errno == ENOTTY) return false;
        throw OsError::from_errno(
            errno, "Verwerfen (TRIM) auf " + at(path_, r.offset) + " fehlgeschlagen");
    }
    return true;
#else
    (void)ranges;
    return false;
#endif
}

}  // namespace velmora
